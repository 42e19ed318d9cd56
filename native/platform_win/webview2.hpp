/*
 * Gives the program's C++ code the COM view of Edge WebView2: pure virtual interfaces whose calls
 * go through a vtable into the runtime's library, with no code of their own. Creation runs in
 * steps that each answer a handler or caller: CreateEnvironmentWithOptions yields an environment,
 * its CreateCoreWebView2Controller yields a controller, and the controller's get_CoreWebView2
 * yields the view. From the view come the settings, navigation, scripts and messages. Events flow
 * the other way: the program registers a handler with an add_ method, keeps the token for the
 * matching remove_ method, and receives an args object through Invoke.
 */
#pragma once

// The few Microsoft Edge WebView2 interfaces this program uses, declared here because no
// WebView2 SDK is at hand where it is built. Written from Microsoft's public WebView2 Win32
// reference: the interface names, their identifiers and the order of their methods are facts
// of the interface (the order is the vtable's and must not change). Methods the program never
// calls keep their place with the parameter types reduced to what the slot needs.

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

namespace veltrin::platform::wv2 {

// The runtime writes this through the pointer given to an add_ method, and the matching remove_
// method takes it by value. It must stay exactly 64 bits wide, or the runtime would write past it.
struct EventRegistrationToken {
    __int64 value;
};

// Just the value that matches all kinds of resource is named, for use in filters.
// get_ResourceContext can still write other numbers into a variable of this type.
enum WebResourceContext { kWebResourceContextAll = 0 };
// Default leaves the decision to the runtime, which normally asks the user. Allow and deny settle
// the request without a prompt.
enum PermissionState { kPermissionDefault = 0, kPermissionAllow = 1, kPermissionDeny = 2 };
// Programmatic puts the focus into the view as a whole, unlike the tab-order reasons, which enter
// at its first or last element.
enum MoveFocusReason { kMoveFocusProgrammatic = 0 };

// The handlers below and these interfaces name each other, so one side has to be declared first.
// Pointers to incomplete types are enough for the signatures.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// The handler interfaces this program implements: an identifier and one Invoke.
#define VELTRIN_WV2_HANDLER(Name, ...)                             \
    struct Name : public IUnknown {                                \
        virtual HRESULT STDMETHODCALLTYPE Invoke(__VA_ARGS__) = 0; \
    }

// The args types are defined after ICoreWebView2, whose handlers need them here as pointers.
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// The macro puts Invoke right after IUnknown's three methods, so it is vtable slot 3 counting from
// 0. The environment pointer is usable only when error is a success code, and it is borrowed for
// the call: a handler that keeps it must AddRef it.
VELTRIN_WV2_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT error,
                    ICoreWebView2Environment* environment);
// Answers the second asynchronous step. As with the environment, error has to be checked first and
// the controller needs an AddRef to outlive Invoke.
VELTRIN_WV2_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT error,
                    ICoreWebView2Controller* controller);
// Raised just for requests that match a filter set with AddWebResourceRequestedFilter; registering
// the handler alone brings no calls.
VELTRIN_WV2_HANDLER(ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2* sender,
                    ICoreWebView2WebResourceRequestedEventArgs* args);
// Raised when script in the page posts a message to the host through window.chrome.webview.
VELTRIN_WV2_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2* sender,
                    ICoreWebView2WebMessageReceivedEventArgs* args);
// Both add_NavigationStarting and add_FrameNavigationStarting take this type, so one
// implementation can judge the main document and its frames alike.
VELTRIN_WV2_HANDLER(ICoreWebView2NavigationStartingEventHandler, ICoreWebView2* sender,
                    ICoreWebView2NavigationStartingEventArgs* args);
VELTRIN_WV2_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2* sender,
                    ICoreWebView2NewWindowRequestedEventArgs* args);
VELTRIN_WV2_HANDLER(ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2* sender,
                    ICoreWebView2PermissionRequestedEventArgs* args);
VELTRIN_WV2_HANDLER(ICoreWebView2ProcessFailedEventHandler, ICoreWebView2* sender,
                    ICoreWebView2ProcessFailedEventArgs* args);
// The result is JSON text, not the bare value: a script that yields the string abc arrives as
// "abc" with its quotes, and one that yields undefined arrives as null.
VELTRIN_WV2_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, HRESULT error,
                    LPCWSTR result_as_json);
// The id names the registered script, and RemoveScriptToExecuteOnDocumentCreated takes it back.
VELTRIN_WV2_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT error,
                    LPCWSTR id);
#undef VELTRIN_WV2_HANDLER

// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d} and the others: the handlers' identifiers.
inline constexpr IID kEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// A handler's QueryInterface has to succeed for its own identifier and for IUnknown's. The text
// form maps to the fields as in the first one: 4e8a3389, c9d8 and 4bd2 are numbers, while b6b5 and
// 124fee6cc14d are eight bytes in reading order.
inline constexpr IID kControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr IID kWebResourceRequestedHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr IID kWebMessageReceivedHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr IID kNavigationStartingHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr IID kNewWindowRequestedHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr IID kPermissionRequestedHandler = {
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
inline constexpr IID kExecuteScriptCompletedHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr IID kProcessFailedHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr IID kAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

// {b96d755e-0319-4e92-a296-23436f46a1fc}
struct ICoreWebView2Environment : public IUnknown {
    // Returns before the controller exists, so its HRESULT tells just whether the creation was
    // started. The outcome reaches the handler through the calling thread's message loop; a thread
    // that blocks while waiting for it would not get it.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // The response is typed as IUnknown because that is enough to pass it to put_Response and to
    // Release it. The headers are one string with a line for each header.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                                LPCWSTR reason_phrase,
                                                                LPCWSTR headers,
                                                                IUnknown** response) = 0;
    // The runtime allocates the string and the caller frees it with CoTaskMemFree. The same holds
    // for the other getters here that write an LPWSTR.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
    // Tells that a newer runtime was installed while this one runs. The running environment stays
    // on its version until it is released and created anew.
    virtual HRESULT STDMETHODCALLTYPE
    add_NewBrowserVersionAvailable(IUnknown* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

// {4d00c0d1-9434-4eb6-8078-8697a560334f}
struct ICoreWebView2Controller : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
    // The host has to pass on its own visibility, for instance FALSE when its window is minimised,
    // so that the view can stop rendering.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    // The rectangle is in client coordinates of the parent window. The view does not follow the
    // parent's size, so the host sets the bounds again after each resize, or the page keeps its
    // old area.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
    // A factor of 1.0 is 100 percent and 1.5 is 150 percent.
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler,
                                                            EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
    // Changes both in one step, where put_Bounds followed by put_ZoomFactor would lay the page out
    // once with the new size and the old zoom.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
    // Setting the focus to the parent window does not put it into the page; the host calls this
    // when its window gets the focus.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler,
                                                             EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler,
                                                   EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler,
                                                    EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
    // While the page has the focus, key messages go to the browser's windows and not to the
    // host's, so host shortcuts have to be caught through this event.
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler,
                                                                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
    // Called when the parent window moves without a resize, since popups and accessibility
    // positions are computed from its place on screen.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Shuts the view down and lets go of the registered handlers, which breaks reference cycles
    // between them and the host. Calls on the view mostly fail afterwards, so it belongs last,
    // before the references are released.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The view comes with a reference that the caller must Release. It belongs to this controller
    // and stops working once the controller is closed.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;
};

// {97d418d5-a426-4e49-a151-e1a10f327d9e}: the controller of runtimes that let the host refuse
// files dropped from outside. It extends the second and third controller interfaces, whose
// ten methods come first.
inline constexpr IID kController4 = {
    0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
// Reached by calling QueryInterface on a controller with kController4. A runtime of the accepted
// minimum version can lack it, so a refusal means that the feature is absent and not that the view
// has failed. Slots add up along the bases: 3 of IUnknown, 23 of the controller and 10 of the
// second and third interfaces put get_AllowExternalDrop at slot 36, counting from 0.
struct ICoreWebView2Controller4 : public ICoreWebView2Controller {
    // ICoreWebView2Controller2
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(void* color) = 0;
    // Stands for a structure of four bytes in the order alpha, red, green, blue, passed by value.
    // On this little-endian platform alpha is the lowest byte: opaque red is the bytes FF FF 00
    // 00, written 0x0000FFFF.
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(UINT32 color) = 0;
    // ICoreWebView2Controller3
    virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
    // The scale combines monitor DPI and text size: a monitor at 144 DPI gives 144 / 96 = 1.5.
    virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
    // While this is TRUE the runtime adjusts the scale itself when the window reaches a monitor
    // with another DPI, replacing a value set by hand.
    virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_RasterizationScaleChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_RasterizationScaleChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(int mode) = 0;
    // ICoreWebView2Controller4
    virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) = 0;
    // FALSE makes the view refuse files and other content dragged in from outside; dragging within
    // the page is a separate matter.
    virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};

// {e562e4f0-d7fa-43ac-8d71-c05150499f00}
struct ICoreWebView2Settings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
    // Takes effect with the next navigation, so it is set before the first one. It governs the
    // page's own scripts; those given to ExecuteScript still run.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
    // Covers both directions: when FALSE, messages posted by the page raise no event and the
    // host's PostWebMessage calls do not reach the page.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
    // When FALSE, alert, confirm and prompt show no window of their own, and ScriptDialogOpening
    // is raised in their place.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
    // Controls the user's ways in, the context menu entry and the keyboard shortcuts.
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
    // Decides whether pages can reach objects published with AddHostObjectToScript.
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
    // Concerns zooming by the user, such as Ctrl with the mouse wheel; put_ZoomFactor works either
    // way.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
    // When FALSE, a failed navigation leaves a blank page, and the host has to show the error
    // itself.
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// {76eceacb-0462-4d94-ac83-423a6793775e}: 58 methods after IUnknown's three.
struct ICoreWebView2 : public IUnknown {
    using Token = EventRegistrationToken;
    // Gives the view's live settings object, so a put_ call on it needs no further step to store
    // the value.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Returns once the navigation is under way; success or failure arrives later as an event. The
    // address needs its scheme, otherwise the call fails.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    // Suits small pages: the text is limited to 2 MB, and the document gets no origin of its own
    // to load relative addresses from.
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
    // Concerns the main document. A rule on where pages may go has to be registered for frames as
    // well, with add_FrameNavigationStarting.
    virtual HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* handler,
                                                                   Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(Token token) = 0;
    // The script runs in each new document before the page's own scripts, frames included.
    // Registration is asynchronous: a navigation started before the handler was called may create
    // its document without the script.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    // Runs the script in the document shown at that time, so a later navigation loses its effects.
    // The handler may be null when the result is not needed.
    virtual HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* stream,
                                                     IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    // The page receives the parsed value: the text {"a":1} arrives as an object whose a is 1. Text
    // that is not valid JSON makes the call fail.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
    // The same text {"a":1} sent this way arrives as a plain string of seven characters.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                                                 IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event,
                                                                       IUnknown** receiver) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* handler,
                                                                           Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(Token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;
    // Has to be paired with at least one AddWebResourceRequestedFilter call, in either order,
    // before matching requests reach the handler.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(Token token) = 0;
    // The address is a pattern in which * stands for a run of characters and ? for one; a lone *
    // matches all addresses.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                    WebResourceContext context) = 0;
    // Both arguments must equal those the filter was added with, since the pair identifies it.
    virtual HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown* handler, Token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(Token token) = 0;
};

// {97055cd4-512c-4264-8b5f-e3f446cea6a5}
struct ICoreWebView2WebResourceRequest : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
    // A request without a body, as a GET usually is, gives a null stream, so the pointer needs a
    // check even after success.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) = 0;
};

// {c10e7f7b-b585-46f0-a623-8befbf3e4ee0}: lets an event be answered after its handler returned.
struct ICoreWebView2Deferral : public IUnknown {
    // Must be called once for the deferral taken; until then the event stays open and the page
    // keeps waiting for its answer.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// {453e667f-12c7-49d4-be6d-ddbe7956f57a}
struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(IUnknown** response) = 0;
    // If no response is set by the time the event ends, the request goes on to the network as
    // usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(IUnknown* response) = 0;
    // Taken inside Invoke when the answer is not ready yet. The args must then be kept with an
    // AddRef, and put_Response called before Complete.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) = 0;
};

// {0f99a40c-e962-4207-9e92-e3d542eff849}
struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
    // The address of the document that posted the message, which lets a handler decide whether to
    // act on it.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    // Fails when the page posted something other than a string, for example an object;
    // get_WebMessageAsJson works for both.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

// {5b495469-e119-438a-9b18-7604f25f2e49}
struct ICoreWebView2NavigationStartingEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    // A redirect raises the event again for the new address, with the same navigation id, so a
    // check on the address sees the redirect's target too.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // Has to be set before the handler returns, because this event offers no deferral.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

// {34acb11c-fc37-4418-9132-f9c21d1eafb9}
struct ICoreWebView2NewWindowRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;
    // TRUE without put_NewWindow means that no window opens, and the page's window.open gets null.
    // Left FALSE, the runtime opens a window of its own.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    // Typed as IUnknown, so ICoreWebView2Deferral has to be asked for with QueryInterface before
    // Complete can be called.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown** features) = 0;
};

// What ended: the browser process (0, the view is gone), the page's renderer (1), the page
// stopped answering (2), and the kinds of the helper processes after them.
enum ProcessFailedKind { kBrowserProcessExited = 0, kRenderProcessExited = 1 };

// {8155a9a4-1474-4a86-8cae-151b0fa6b8ca}
struct ICoreWebView2ProcessFailedEventArgs : public IUnknown {
    // Written as an int, not as ProcessFailedKind, because the runtime also reports values that
    // the enum does not name.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) = 0;
};

// {973ae2ef-ff18-4894-8fb2-3c758f046810}
struct ICoreWebView2PermissionRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(int* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) = 0;
    // Takes effect when the event ends. A handler that sets nothing leaves the default state, and
    // with it the runtime's prompt.
    virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
};

// The loader's entry point (WebView2Loader.dll): creates the environment of the installed
// runtime and answers it to `handler`.
using CreateEnvironmentWithOptions = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace veltrin::platform::wv2

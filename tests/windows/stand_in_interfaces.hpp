/*
 * Supplies the counting and the default answers that the objects in stand_in_runtime.cpp are built
 * on. Counted<Interface> implements the three IUnknown methods once, and the Stub structs derive
 * from it and fill in the rest of their interface, so a derived object overrides just the calls
 * its session needs and is still a concrete class. An object starts with one reference, which
 * belongs to the code that made it with new, and the last Release deletes it, so these objects
 * have to live on the heap. The stubs leave out parameters unwritten, so a caller has to look at
 * the HRESULT before it reads a result.
 */
#pragma once

// Stand-ins of the WebView2 interfaces the shell calls, for the stand-in runtime: every
// method answers E_NOTIMPL until a stand-in overrides it. Reference counted; each answers
// QueryInterface for IUnknown only.

#include <atomic>
#include <memory>

#include "native/platform_win/webview2.hpp"

namespace veltrin::stand_in {

using namespace platform::wv2;
using Token = EventRegistrationToken;

// Takes the interface as a template parameter and derives from it directly, so one implementation
// of the count serves all the stubs and also plain IUnknown, as Response in the runtime uses it.
// Interface must derive from IUnknown or be it, since the overrides below need its three virtual
// methods.
template <typename Interface>
class Counted : public Interface {
public:
    // Release deletes through a Counted pointer, so this has to be virtual: otherwise destructors
    // such as those of Controller or ResourceArgs, which release the objects they hold, would not
    // run.
    virtual ~Counted() = default;
    // Answers by comparing the id with IUnknown's alone. A query for the object's own interface,
    // or for a later revision of it, gets E_NOINTERFACE, so a caller must use the typed pointer it
    // was handed.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // A null out pointer is turned away first, because the next statement writes through it.
        // Clearing the result there means that a refused query leaves null behind and not an old
        // pointer.
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The count is untouched on this path, so a caller that was refused has nothing to
        // release.
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        // The pointer handed out carries its own reference, as COM requires, and the caller gives
        // it back with Release.
        this->AddRef();
        return S_OK;
    }
    // Returns the new count: the first AddRef on a fresh object gives 2, because the count starts
    // at 1.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Drops one reference and deletes the object when none is left. With two holders the first
    // call returns 1 and the second returns 0, after which the pointer must not be used.
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the object, and the counter with it, may be gone by the return
        // statement. The atomic decrement also gives the value 0 to exactly one caller, so the
        // deletion happens once.
        const ULONG left = --references_;
        // The unique_ptr lives for this statement alone, so its destructor deletes the object
        // here, before the return.
        if (left == 0) std::unique_ptr<Counted> last(this);
        return left;
    }

private:
    // Starts at 1 and not 0: the result of new already counts as a reference. Code that creates an
    // object either hands that reference on, as get_Settings does in the runtime, or calls Release
    // when it is done.
    std::atomic<ULONG> references_{1};
};

// Base of the runtime's Environment, which overrides the creation of controllers and of responses.
// The version string and the version event keep the failing answers below.
struct StubEnvironment : Counted<ICoreWebView2Environment> {
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                        IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*,
                                                             EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
};

// Base of the runtime's Controller. The signatures have to match the interface exactly: override
// turns a mismatch into a compile error, and a method left out would keep the struct abstract. The
// order of the methods here has no effect on the vtable, whose slots follow the interface's own
// declaration.
struct StubController : Counted<ICoreWebView2Controller> {
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
    // Not overridden by the runtime's Controller, so a call to show or hide the view is answered
    // with E_NOTIMPL during the session too.
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*,
                                                        EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
    // The failing answer says nothing about lifetime: closing and releasing are separate, and the
    // object lasts until its count reaches zero.
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    // Must be overridden for a session to get anywhere, since this is how a controller hands out
    // its view.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2**) override { return E_NOTIMPL; }
};

// Base of the runtime's Settings, which accepts six of the setters. The getters stay as they are
// here, so a value that was put cannot be read back.
struct StubSettings : Counted<ICoreWebView2Settings> {
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override {
        return E_NOTIMPL;
    }
    // Among the setters that still fail in the session, together with those for the default
    // context menus and the built-in error page.
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
};

// Base of the runtime's View. An event that View does not override fails at its add_ method, so
// the caller learns at once that the handler was not registered. To play a further event in the
// session, override its add_ method, keep the handler there and invoke it from a timer.
struct StubView : Counted<ICoreWebView2> {
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                     Token*) override {
        return E_NOTIMPL;
    }
    // The remove_ methods stay unimplemented in the runtime's View as well, so a handler
    // registered there cannot be withdrawn through its token.
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown*, Token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown*, Token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, Token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                                Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(Token) override { return E_NOTIMPL; }
    // The result is due through the completion handler. A stub that fails here does not invoke it,
    // so an override that returns S_OK takes on the duty of calling it later.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR,
                                            ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, IUnknown*) override {
        return E_NOTIMPL;
    }
    // View leaves this failing. Its session counts loads in Navigate, so a page is loaded again
    // there by a second Navigate call.
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    // View counts replies in the JSON variant above. A reply sent as a string through this method
    // is refused and does not reach that count.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                     Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(Token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(Token) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(Token) override { return E_NOTIMPL; }
    // View accepts filters through this method, while the matching removal below keeps failing.
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR, WebResourceContext) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR,
                                                               WebResourceContext) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown*, Token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(Token) override { return E_NOTIMPL; }
};

// Base of the runtime's Request, which supplies the address alone. Asking for the method, the
// content or the headers of a request gets E_NOTIMPL and an unwritten out parameter.
struct StubWebResourceRequest : Counted<ICoreWebView2WebResourceRequest> {
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return E_NOTIMPL; }
};

// Base of the runtime's Deferral, whose Complete is the point at which a late answer gets logged.
struct StubDeferral : Counted<ICoreWebView2Deferral> {
    HRESULT STDMETHODCALLTYPE Complete() override { return E_NOTIMPL; }
};

// Base of the runtime's ResourceArgs. The request, the response setter and the deferral are
// overridden there; reading the response back or asking for the resource context still fails.
struct StubWebResourceRequestedEventArgs : Counted<ICoreWebView2WebResourceRequestedEventArgs> {
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Response(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Response(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext*) override {
        return E_NOTIMPL;
    }
};

// Base of the runtime's MessageArgs, which supplies the sender's address and the JSON form. The
// string form fails, even where the message's body is itself a string.
struct StubWebMessageReceivedEventArgs : Counted<ICoreWebView2WebMessageReceivedEventArgs> {
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override { return E_NOTIMPL; }
};

// Base of the runtime's NavigationArgs. The address and put_Cancel are overridden there, so a
// decision that relies on who started the navigation or on redirects finds no answer.
struct StubNavigationStartingEventArgs : Counted<ICoreWebView2NavigationStartingEventArgs> {
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

// Base of the runtime's FailureArgs, which fills in the one value this interface offers.
struct StubProcessFailedEventArgs : Counted<ICoreWebView2ProcessFailedEventArgs> {
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int*) override { return E_NOTIMPL; }
};

}  // namespace veltrin::stand_in

// Follows the desktop's dark or light preference.
//
// GTK 3 reads only its own settings for this: gtk-application-prefer-dark-theme (settings.ini
// or XSETTINGS) and the theme name ("Adwaita-dark", GTK_THEME=Adwaita:dark). WebKit turns
// those into the page's `prefers-color-scheme`, live, and the page's stylesheet switches on
// that media feature. Newer desktops publish the preference through the freedesktop settings
// portal instead (org.freedesktop.appearance color-scheme: 0 none, 1 dark, 2 light); it is
// read here asynchronously, so start-up never waits for the portal, and mirrored into GTK's
// setting, which also gives the native dialogs their dark look.

#include <gtk/gtk.h>

#include "native/platform/desktop_identity.hpp"
#include "native/platform/gobject_ptr.hpp"

namespace veltrin::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr guint32 kPrefersDark = 1;

// What the portal last said, and GTK's own value from before the portal overrode it.
struct Follower {
    GObjectPtr<GDBusConnection> bus;
    bool overriding = false;
    gboolean own_prefer_dark = FALSE;
};

Follower& follower() {
    static Follower instance;
    return instance;
}

void apply_portal_value(guint32 scheme) {
    auto& state = follower();
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    if (scheme == kPrefersDark) {
        if (!state.overriding) {
            g_object_get(settings, "gtk-application-prefer-dark-theme", &state.own_prefer_dark,
                         nullptr);
            state.overriding = true;
        }
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    } else if (state.overriding) {
        state.overriding = false;
        g_object_set(settings, "gtk-application-prefer-dark-theme", state.own_prefer_dark, nullptr);
    }
}

// The portal wraps the value in one or more variants; anything but a uint32 means "none".
guint32 scheme_of(GVariant* value) {
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    const guint32 scheme =
        g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(inner) : 0;
    g_variant_unref(inner);
    return scheme;
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    if (g_strcmp0(name_space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
        apply_portal_value(scheme_of(value));
    }
    g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
    GErrorOut error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
    if (reply == nullptr) return;  // no portal, or it has no such setting: GTK's own decide
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    apply_portal_value(scheme_of(value));
    g_variant_unref(value);
    g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    GErrorOut error;
    GDBusConnection* bus = g_bus_get_finish(result, error.out());
    if (bus == nullptr) return;  // no session bus: GTK's own settings decide
    auto& state = follower();
    state.bus.reset(bus);
    // Subscribed before reading, so a change between the two is not missed.
    g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                       kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_setting_changed, nullptr, nullptr);
    // "Read" rather than "ReadOne": every portal version answers it.
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
}

}  // namespace

void follow_desktop_color_scheme() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr); }

}  // namespace veltrin::platform

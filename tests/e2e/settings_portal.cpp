// End-to-end test helper: answers on the session bus as the freedesktop settings portal
// does, for the one setting the app reads (org.freedesktop.appearance color-scheme). The
// value starts as argv[1]; each number read from stdin becomes the new value and is
// announced with SettingChanged, as the desktop does when the user switches. Prints "ready"
// once the name is owned.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// GDBus checks incoming calls against this description before on_method runs, so the handler can
// unpack two strings without testing the argument types itself.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)XML";

// Set from argv, replaced by on_stdin and read by on_method. The callbacks all run on the main
// loop's thread, so no lock is needed.
guint32 color_scheme = 0;
GDBusConnection* connection = nullptr;

void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    // The "&s" format borrows the strings from parameters instead of copying them, so they must
    // not be freed.
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return;
    }
    // The new value has a floating reference that the container around it takes over, so nothing
    // is released here. With color_scheme 1, ReadOne answers (<uint32 1>) and Read answers
    // (<<uint32 1>>).
    GVariant* value = g_variant_new_uint32(color_scheme);
    // Read wraps the value once more than ReadOne, as the portal does.
    if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GError**, gpointer) {
    // "version" is the only property declared in the XML, so the property name needs no check.
    return g_variant_new_uint32(2);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
    char* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        std::exit(0);  // the test closed our input: done
    }
    // strtoul stops at the line's newline, so "1\n" gives 1; a line without digits gives 0.
    color_scheme = static_cast<guint32>(std::strtoul(line, nullptr, 10));
    g_free(line);
    // The null destination broadcasts the signal to every subscriber. The value is wrapped in one
    // variant, as in ReadOne's answer.
    g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(color_scheme)),
                                  nullptr);
    // Sends the signal out before "changed" is printed, so a test that has read that line knows
    // the signal has left this process.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    std::printf("changed %u\n", color_scheme);
    std::fflush(stdout);
    // TRUE keeps the watch installed for the next line; FALSE would remove it after one change.
    return TRUE;
}

void on_name_acquired(GDBusConnection*, const char*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

// Also runs when another process already owns the name, since no replacement is requested, so the
// helper exits instead of waiting in the queue.
void on_name_lost(GDBusConnection*, const char*, gpointer) {
    std::fprintf(stderr, "settings_portal: cannot own the portal's name\n");
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) color_scheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (connection == nullptr) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    // The object is registered before the name is requested, so a client that sees the name appear
    // can call it at once.
    g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                      node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop",
                                 G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, on_name_lost,
                                 nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP is watched as well, so closing the pipe wakes on_stdin even when no data is left to
    // read.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Nothing quits this loop; the process ends through std::exit in on_stdin or on_name_lost.
    g_main_loop_run(loop);
    return 0;
}

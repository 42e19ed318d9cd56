/*
 * Asks the bus daemon, in one blocking round trip, whether a name has an owner. A failure to
 * connect or to get an answer reads as "not running", so errors never stop a start.
 */
#include "native/platform/instance_probe.hpp"

#include <gio/gio.h>

#include "native/platform/gobject_ptr.hpp"

namespace veltrin::platform {

bool instance_is_running(const std::string& application_id) {
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return false;
    // The call takes over the floating argument variant, so only the answer needs an unref.
    GVariant* answer = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", application_id.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (answer == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned == TRUE;
}

}  // namespace veltrin::platform

// The program's identity towards the desktop: the window class that groups its windows with
// the desktop entry, and the application icon.

#include "native/platform/desktop_identity.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>

#include "native/platform/gobject_ptr.hpp"

// The icon bundle (a compiled GResource holding the icon's PNG sizes), placed in the
// executable by the generated icon_bundle_data.cpp.
extern "C" const unsigned char veltrin_icon_bundle[];
extern "C" const unsigned char veltrin_icon_bundle_end[];

namespace veltrin::platform {

namespace {

struct ResourceUnref {
    void operator()(GResource* resource) const noexcept { g_resource_unref(resource); }
};

// Registers the bundle for the life of the process.
void register_icon_bundle() {
    static const std::unique_ptr<GResource, ResourceUnref> bundle = [] {
        const auto size = static_cast<gsize>(veltrin_icon_bundle_end - veltrin_icon_bundle);
        GBytes* bytes = g_bytes_new_static(veltrin_icon_bundle, size);
        GResource* resource = g_resource_new_from_data(bytes, nullptr);
        g_bytes_unref(bytes);
        if (resource != nullptr) g_resources_register(resource);
        return std::unique_ptr<GResource, ResourceUnref>(resource);
    }();
}

// A PNG of the bundle, decoded as PNG without sniffing its type; nullptr when absent or bad.
GdkPixbuf* decode_png(const std::string& path) {
    GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) return nullptr;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return nullptr;
    gsize size = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes.get(), &size));
    const bool written = gdk_pixbuf_loader_write(loader.get(), data, size, nullptr);
    const bool complete = gdk_pixbuf_loader_close(loader.get(), nullptr) && written;
    GdkPixbuf* pixbuf = complete ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

// The icon's sizes from the bundle, laid out there as in the hicolor theme under the
// application's resource path ("/com/orvanta/veltrin/icons/48x48/apps/com.orvanta.veltrin.png").
void use_bundled_icon(const std::string& application_id) {
    std::string base = "/" + application_id;
    std::replace(base.begin(), base.end(), '.', '/');
    GList* icons = nullptr;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        const std::string side = std::to_string(size);
        const std::string path =
            base + "/icons/" + side + "x" + side + "/apps/" + application_id + ".png";
        if (GdkPixbuf* icon = decode_png(path)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

void apply_desktop_identity(const std::string& application_id) {
    // The class part of WM_CLASS is what the desktop entry names as StartupWMClass.
    gdk_set_program_class(application_id.c_str());
    register_icon_bundle();
    // From the executable's own copy rather than by name from the icon theme: looking a name
    // up loads the whole theme first, 60 to 90 ms on the start-up path measured here, while
    // decoding these few PNGs takes about 2 ms. The desktop shows the installed
    // icon of the entry in its menus and docks either way.
    use_bundled_icon(application_id);
}

}  // namespace veltrin::platform

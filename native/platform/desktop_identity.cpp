// The program's identity towards the desktop: the window class that groups its windows with
// the desktop entry, and the application icon.

#include "native/platform/desktop_identity.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>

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

// The icon's sizes from the bundle, laid out there as in the hicolor theme under the
// application's resource path ("/com/orvanta/veltrin/icons/48x48/apps/com.orvanta.veltrin.png").
void use_bundled_icon(const std::string& application_id) {
    std::string base = "/" + application_id;
    std::replace(base.begin(), base.end(), '.', '/');
    GList* icons = nullptr;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        const std::string path =
            base + "/icons/" + side + "x" + side + "/apps/" + application_id + ".png";
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) {
            icons = g_list_append(icons, icon);
        }
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

void apply_desktop_identity(const std::string& application_id) {
    // The class part of WM_CLASS is what the desktop entry names as StartupWMClass.
    gdk_set_program_class(application_id.c_str());
    register_icon_bundle();
    // The installed icon when the desktop's theme has it; otherwise (run from the build
    // folder) the executable's own copy.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), application_id.c_str())) {
        gtk_window_set_default_icon_name(application_id.c_str());
    } else {
        use_bundled_icon(application_id);
    }
}

}  // namespace veltrin::platform

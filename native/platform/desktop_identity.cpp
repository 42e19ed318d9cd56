// The program's identity towards the desktop: the window class that groups its windows with
// the desktop entry, and the application icon.

#include "native/platform/desktop_identity.hpp"

#include <gtk/gtk.h>

#include <memory>

// The icon bundle (a compiled GResource holding the icon's PNG sizes), placed in the
// executable by the generated icon_bundle_data.cpp.
extern "C" const unsigned char veltrin_icon_bundle[];
extern "C" const unsigned char veltrin_icon_bundle_end[];

namespace veltrin::platform {

namespace {

struct ResourceUnref {
    void operator()(GResource* resource) const noexcept { g_resource_unref(resource); }
};

// Registers the bundle for the life of the process. GtkApplication adds its resource path
// ("/com/orvanta/veltrin/icons/") to the icon theme, so the icon name resolves from here when
// the program runs from its build folder.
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

}  // namespace

void apply_desktop_identity(const std::string& application_id) {
    // The class part of WM_CLASS is what the desktop entry names as StartupWMClass.
    gdk_set_program_class(application_id.c_str());
    register_icon_bundle();
    gtk_window_set_default_icon_name(application_id.c_str());
}

}  // namespace veltrin::platform

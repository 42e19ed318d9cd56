#include <glib.h>

#include <iostream>

#include "native/command_line.hpp"
#include "native/run_app.hpp"

int main(int argc, char** argv) {
    // Help and version are answered here, before any display, bus or running copy is touched.
    if (const auto text = veltrin::information_request({argv, argv + argc}, VELTRIN_VERSION)) {
        std::cout << *text;
        return std::cout.flush() ? 0 : 1;
    }
    g_set_prgname("veltrin");
    return veltrin::run_app(argc, argv);
}

#include <glib.h>

#include "native/run_app.hpp"

int main(int argc, char** argv) {
    g_set_prgname("veltrin");
    return veltrin::run_app(argc, argv);
}

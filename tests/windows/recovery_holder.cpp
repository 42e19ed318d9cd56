// Stands in for a running veltrin in the recovery tests: writes a recovery copy as instance
// <id> in <folder> with <text>, says "ready" on its standard output and waits to be killed
// ("hold"), or kills itself right away ("crash"). Either way it never ends cleanly.
// Arguments: hold|crash <folder> <id> <text>.

#include <windows.h>

#include <cstdio>
#include <string>

#include "native/recovery/recovery_store.hpp"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string mode = argv[1];
    veltrin::RecoveryStore store(argv[2], argv[3]);
    if (!store.write("", argv[4]).ok()) return 3;
    std::puts("ready");
    std::fflush(stdout);
    if (mode == "hold") ::Sleep(INFINITE);
    ::TerminateProcess(::GetCurrentProcess(), 9);
    return 4;
}

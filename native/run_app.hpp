#pragma once

namespace veltrin {

// The program's start routine: builds the shell from the fixed configuration and runs it
// until the main window is gone. Returns the process's exit status.
int run_app(int argc, char** argv);

}  // namespace veltrin

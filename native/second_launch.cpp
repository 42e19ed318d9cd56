/*
 * Shows the window before it looks at the command line, so a later start without a path argument
 * still brings the window forward.
 */
#include "native/second_launch.hpp"

#include "native/startup_file.hpp"

namespace veltrin {

void on_second_launch(platform::ShellControl& shell, const std::vector<std::string>& command_line,
                      const std::string& working_directory) {
    shell.present_main_window();
    if (const auto path = startup_path(command_line, working_directory)) {
        shell.deliver_event("open-path", *path);
    }
}

}  // namespace veltrin

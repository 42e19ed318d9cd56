#include "native/run_app.hpp"

#include <algorithm>
#include <iostream>
#include <thread>

#include "native/commands.hpp"
#include "native/event_relay.hpp"
#include "native/export/export_pandoc.hpp"
#include "native/platform/shell.hpp"
#include "native/recovery/recovery_store.hpp"
#include "native/second_launch.hpp"
#include "native/worker_pool.hpp"

namespace veltrin {

namespace {

constexpr int kShellFailureStatus = 101;

}  // namespace

int run_app(int argc, char** argv) {
    // Events reach the page through the shell while it runs; the relay outlives the
    // workers, so a command still running at the end sends into nothing.
    EventRelay events;
    WorkerPool workers(std::max(2u, std::thread::hardware_concurrency()));
    const CommandTable commands =
        command_table([&events](const std::string& name, nlohmann::json payload) {
            events.emit(name, std::move(payload));
        });
    // What exports of killed instances left in the temporary folder; off the start-up path.
    workers.submit(remove_stale_exports);

    platform::ShellConfig config;
    config.application_id = "com.orvanta.veltrin";
    config.title = "veltrin";
    config.width = 1100;
    config.height = 750;
    config.version_major = 0;
    config.version_minor = 1;
    config.version_micro = 0;
    config.assets = built_in_assets();
    config.route_command = [&](const std::string& name, const nlohmann::json& arguments,
                               const ReplyFn& reply) {
        return route_command(commands, name, arguments, reply, workers);
    };
    config.connect_events = [&events](EventSink sink) { events.connect(std::move(sink)); };
    config.on_second_launch = on_second_launch;
    config.on_clean_exit = release_recovery_at_exit;

    auto status = platform::run_shell(config, argc, argv);
    if (!status) {
        std::cerr << "error while running the application: " << status.error() << "\n";
        return kShellFailureStatus;
    }
    return status.value();
}

}  // namespace veltrin

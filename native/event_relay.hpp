#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "native/commands.hpp"

namespace veltrin {

// Hands events from commands on any thread to whichever sink the shell has connected; an
// event sent while none is connected is dropped.
class EventRelay {
public:
    void connect(EventSink sink) {
        const std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    void emit(const std::string& name, nlohmann::json payload) const {
        const std::lock_guard lock(mutex_);
        if (sink_) sink_(name, std::move(payload));
    }

private:
    mutable std::mutex mutex_;
    EventSink sink_;
};

}  // namespace veltrin

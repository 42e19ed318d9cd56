/*
 * Sorts events by whether their name is in listened_: those that are pass straight through, the
 * others wait in one queue shared by all names.
 */
#include "native/kept_events.hpp"

#include <algorithm>
#include <utility>

namespace veltrin {

std::optional<PageEvent> KeptEvents::post(PageEvent event) {
    if (listened_.contains(event.name)) return event;
    kept_.push_back(std::move(event));
    return std::nullopt;
}

std::vector<PageEvent> KeptEvents::listening(const std::string& name) {
    listened_.insert(name);
    std::vector<PageEvent> due;
    // The stable partition keeps arrival order on both sides, for the events handed out and for
    // those still waiting.
    const auto moved = std::stable_partition(kept_.begin(), kept_.end(),
                                             [&](const PageEvent& e) { return e.name != name; });
    std::move(moved, kept_.end(), std::back_inserter(due));
    kept_.erase(moved, kept_.end());
    return due;
}

// kept_ is left alone, so events still waiting outlast the reload.
void KeptEvents::page_loading() { listened_.clear(); }

}  // namespace veltrin

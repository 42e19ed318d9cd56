#pragma once

// Events the page must not miss: one sent before the page listens to its name (the page
// is still loading, or is being loaded again after its web process ended) is kept and sent
// once it does, in the order the events came, each exactly once.

#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltrin {

struct PageEvent {
    std::string name;
    nlohmann::json payload;
};

class KeptEvents {
public:
    // The event to send now when the page listens to its name; otherwise it is kept and
    // the answer is empty.
    std::optional<PageEvent> post(PageEvent event);

    // The page listens to `name` from now on: answers the kept events of that name, in the
    // order they came, to be sent now. They are no longer kept.
    std::vector<PageEvent> listening(const std::string& name);

    // The page is loaded anew: it listens to nothing until it says so again, and what is
    // posted meanwhile is kept for it.
    void page_loading();

private:
    std::set<std::string> listened_;
    std::deque<PageEvent> kept_;
};

}  // namespace veltrin

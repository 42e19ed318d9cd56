/*
 * Plays short scripts of page life against KeptEvents and compares what would reach the page, in
 * order. An event leaves by one of two ways: post() gives it back at once when its name is
 * listened to, or listening() gives back those kept for the name. page_loading() ends the
 * listening, so later posts are kept again.
 */
#include "native/kept_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrin {
namespace {

// One step of the page's life as the shell sees it: an event posted for the page
// ("post name payload"), the page's first listener for a name ("listen name"), or the page
// loaded anew ("reload").
struct Step {
    std::string kind;
    std::string name;
    std::string payload;
};

// What reaches the page, in order, as "name:payload".
std::vector<std::string> sent_for(const std::vector<Step>& steps) {
    KeptEvents kept;
    std::vector<std::string> sent;
    // Both ways out go through this one function, so an event that is sent twice or out of order
    // shows up in the result.
    const auto send = [&](const PageEvent& event) {
        sent.push_back(event.name + ":" + event.payload.get<std::string>());
    };
    for (const auto& step : steps) {
        if (step.kind == "post") {
            // An empty answer means the event was kept and nothing is to be sent now.
            if (auto now = kept.post({step.name, step.payload})) send(*now);
        } else if (step.kind == "listen") {
            // A second listener for the same name must get an empty list here, or the page would
            // see the kept events twice.
            for (const auto& event : kept.listening(step.name)) send(event);
        } else {
            kept.page_loading();
        }
    }
    return sent;
}

TEST(KeptEvents, EachEventReachesThePageOnceInOrderWhenItListens) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> sent;
    };
    // In the reload case /a.md goes out before the reload and must not come again, while /b.md and
    // /c.md wait for the new listener.
    const std::vector<Case> cases{
        {"kept while loading, then all of them in order",
         {{"post", "open-path", "/a.md"},
          {"post", "open-path", "/b.md"},
          {"post", "open-path", "/c.md"},
          {"listen", "open-path", ""}},
         {"open-path:/a.md", "open-path:/b.md", "open-path:/c.md"}},
        {"sent at once once listened; the kept ones come first",
         {{"post", "open-path", "/a.md"},
          {"listen", "open-path", ""},
          {"post", "open-path", "/b.md"}},
         {"open-path:/a.md", "open-path:/b.md"}},
        {"a listener for another name lets only its own events go",
         {{"post", "open-path", "/a.md"},
          {"post", "other", "x"},
          {"post", "open-path", "/b.md"},
          {"listen", "other", ""},
          {"listen", "open-path", ""}},
         {"other:x", "open-path:/a.md", "open-path:/b.md"}},
        {"a second listener sends nothing twice",
         {{"post", "open-path", "/a.md"}, {"listen", "open-path", ""}, {"listen", "open-path", ""}},
         {"open-path:/a.md"}},
        {"a page loaded anew has its events kept until it listens again",
         {{"listen", "open-path", ""},
          {"post", "open-path", "/a.md"},
          {"reload", "", ""},
          {"post", "open-path", "/b.md"},
          {"post", "open-path", "/c.md"},
          {"listen", "open-path", ""}},
         {"open-path:/a.md", "open-path:/b.md", "open-path:/c.md"}},
        {"nothing is sent to a page that never listens",
         {{"post", "open-path", "/a.md"}, {"reload", "", ""}, {"listen", "other", ""}},
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sent_for(c.steps), c.sent) << c.what;
}

}  // namespace
}  // namespace veltrin

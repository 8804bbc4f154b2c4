/*
 * Holds two process-wide observable states; the yielding one is recomputed from its open requests
 * whenever one is added or finished.
 */
#include "Tarnwick/Shell/SystemActivity.hpp"

namespace tarnwick {

SystemActivity& SystemActivity::shared() {
    static SystemActivity activity;
    return activity;
}

SystemPromptYield& SystemPromptYield::shared() {
    static SystemPromptYield yield;
    return yield;
}

Uuid SystemPromptYield::yield(std::function<bool()> until) {
    auto& self = shared();
    const Uuid id = Uuid::random();
    self.requests[id] = std::move(until);
    self.refresh();
    return id;
}

void SystemPromptYield::finish(const Uuid& request) {
    auto& self = shared();
    self.requests.erase(request);
    self.refresh();
}

void SystemPromptYield::refresh() {
    // A request with an empty test stays until finish removes it; one whose test already holds is
    // dropped within yield itself.
    std::erase_if(requests, [](const auto& entry) { return entry.second && entry.second(); });
    const bool yielding = !requests.empty();
    if (isYielding.get() != yielding) isYielding = yielding;
}

}

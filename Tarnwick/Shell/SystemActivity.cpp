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

// Stand-in until the prompt requests land: the request is named and nothing steps aside yet.
Uuid SystemPromptYield::yield(std::function<bool()>) { return Uuid::random(); }

}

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

}

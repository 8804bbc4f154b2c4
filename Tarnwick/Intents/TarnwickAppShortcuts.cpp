#include "Tarnwick/Intents/TarnwickAppShortcuts.hpp"

namespace tarnwick {

namespace {
int& parameterUpdates() {
    static int count = 0;
    return count;
}
}

void TarnwickAppShortcuts::updateAppShortcutParameters() { ++parameterUpdates(); }

int TarnwickAppShortcuts::parameterUpdateCount() { return parameterUpdates(); }

}

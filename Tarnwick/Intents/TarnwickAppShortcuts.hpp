#pragma once
#include <functional>
#include <vector>

#include "Platform/Intents.hpp"

namespace tarnwick {

class IslandRemoteService;
class IslandViewModel;

// The application's ready-made shortcuts and their spoken phrases, offered to the system's actions.
class TarnwickAppShortcuts {
public:
    // The six shortcuts, each with its phrases in order, whatever the island's state.
    static std::vector<platform::AppShortcut> appShortcuts();
    // Asks the system to fill the phrases that name a scheme or a tile again (counted by the registry).
    static void updateAppShortcutParameters();
    static int parameterUpdateCount();
    // Registers the application's entities, intents and shortcuts with `registry`, reading the model and the
    // build service the functions give on the main loop.
    static void registerAll(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model,
                            std::function<IslandRemoteService&()> remoteService);
};

}

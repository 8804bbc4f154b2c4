/*
 * Joins the spoken phrases to the intents they start. A fixed table names each intent by its
 * registered name, and one registration call gives the registry the entity types, then the Xcode
 * intents, then the table. The model and the build service travel as functions, which the intents
 * call when they run, so neither is read while registering.
 */
#include "Tarnwick/Intents/TarnwickAppShortcuts.hpp"

#include "Tarnwick/Intents/IslandCalendarEventEntity.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Intents/IslandTileEntity.hpp"
#include "Tarnwick/Intents/XcodeSchemeIntents.hpp"

namespace tarnwick {

// The first field of each entry has to match the name an intent is registered under: "BuildScheme"
// here is the same text as in registerXcodeSchemeIntents. Likewise ${scheme} repeats the key of
// that intent's "scheme" parameter, so renaming one side means renaming the other.
std::vector<platform::AppShortcut> TarnwickAppShortcuts::appShortcuts() {
    return {
        { "BuildScheme",
          { "Build with ${applicationName}", "Build ${scheme} with ${applicationName}", "Start a build in ${applicationName}",
            "Build my app in ${applicationName}" },
          "Build", "hammer.fill" },
        { "TestScheme",
          { "Test with ${applicationName}", "Test ${scheme} with ${applicationName}", "Run tests in ${applicationName}",
            "Test my app in ${applicationName}" },
          "Test", "testtube.2" },
        { "RunScheme",
          { "Run Xcode project with ${applicationName}", "Run my app with ${applicationName}",
            "Run scheme ${scheme} with ${applicationName}", "Launch my app in ${applicationName}" },
          "Run App", "play.fill" },
        { "StopXcode",
          { "Stop Xcode with ${applicationName}", "Stop my app with ${applicationName}", "Stop the build in ${applicationName}" },
          "Stop Xcode", "stop.fill" },
        { "GetXcodeStatus",
          { "Check build status in ${applicationName}", "What is the Xcode status in ${applicationName}",
            "Did my build finish in ${applicationName}" },
          "Xcode Status", "checklist" },
        { RunTileIntent::name,
          { "Run a tile in ${applicationName}", "Run ${tile} in ${applicationName}", "Trigger a tile in ${applicationName}",
            "Use a tile in ${applicationName}" },
          "Run Tile", "square.grid.2x2.fill" },
    };
}

// Goes to the shared registry, even when registerAll was given a different one.
void TarnwickAppShortcuts::updateAppShortcutParameters() { platform::IntentRegistry::shared().updateAppShortcutParameters(); }

int TarnwickAppShortcuts::parameterUpdateCount() { return platform::IntentRegistry::shared().appShortcutParameterUpdates(); }

void TarnwickAppShortcuts::registerAll(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model,
                                       std::function<IslandRemoteService&()> remoteService) {
    registerTileIntents(registry, model);
    registerCalendarEntities(registry, model);
    registerContextEntities(registry, model);
    registerXcodeEntities(registry, model);
    // The last user of both functions, so it may move them; moving `model` in an earlier call
    // would hand the later ones an empty function.
    registerXcodeSchemeIntents(registry, std::move(model), std::move(remoteService));
    registry.setAppShortcuts(appShortcuts());
}

}

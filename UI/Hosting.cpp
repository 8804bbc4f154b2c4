/*
 * Copies the handles of the platform services into an environment taken and returned by value, so
 * a caller that passes its environment as a copy keeps it unchanged.
 */
#include "UI/Hosting.hpp"

#include "Platform/Services.hpp"
#include "UI/Presentation.hpp"
#include "UI/TextEditing.hpp"

namespace tarnwick::ui {

Environment withPlatformServices(Environment environment, const platform::Services& services) {
    environment.set<PasteboardKey>(services.pasteboard);
    environment.set<MenusKey>(services.menus);
    environment.set<PanelsKey>(services.panels);
    environment.set<ScreensKey>(services.screens);
    environment.set<CursorsKey>(services.cursors);
    environment.set<EventsKey>(services.events);
    return environment;
}

}

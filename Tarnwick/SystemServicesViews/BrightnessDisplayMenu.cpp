/*
 * Builds and shows a menu that lists one display first and the others after it, and reports the
 * chosen row through a callback. The menu is assembled from the display list and the override map,
 * which links a display's id to the id of the display its control acts on. Each clickable row owns
 * its target, so the menu alone keeps the handlers alive. Showing it goes through the shared
 * pop-up helper.
 */
#include "Tarnwick/SystemServicesViews/BrightnessDisplayMenu.hpp"

#include "Platform/Menus.hpp"
#include "Tarnwick/SystemServicesViews/PopUpMenu.hpp"

namespace tarnwick {

namespace {
using Control = BrightnessDisplay::Control;

using Target = MenuTarget;

// The closure holds the target by shared_ptr, so the target lives as long as the item or any copy
// of its handler.
platform::MenuItem item(std::string title, const std::shared_ptr<Target>& target) {
    return platform::MenuItem(std::move(title), [target] { target->fire(); });
}

const char* symbol(const BrightnessDisplay& d) { return d.isBuiltIn ? "laptopcomputer" : "display"; }
}

const char* BrightnessDisplayMenu::controlText(Control control) {
    switch (control) {
    case Control::hardware: return "Brightness";
    case Control::software: return "Software dimming";
    case Control::unavailable: break;
    }
    return "Not adjustable";
}

// Handlers capture by value because they fire after this function has returned, when its
// parameters no longer exist.
std::shared_ptr<platform::Menu> BrightnessDisplayMenu::makeMenu(const std::vector<BrightnessDisplay>& displays,
                                                                const std::map<std::uint32_t, std::uint32_t>& overrides,
                                                                std::uint32_t displayID,
                                                                std::function<void(std::optional<std::uint32_t>)> onSelect) {
    const auto self = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.id == displayID; });
    if (self == displays.end()) return nullptr;
    auto menu = platform::Menu::make();
    menu->addItem(platform::MenuItem::sectionHeader("Control Display"));

    const auto route = overrides.find(displayID);
    auto thisDisplay = item("This display", std::make_shared<Target>([onSelect] { onSelect(std::nullopt); }));
    // No entry in the map means the display controls itself. With an override 1 → 2 and displayID
    // 1, this row is off and the row of display 2 is on; if display 2 is not listed, no row is on.
    thisDisplay.state = route == overrides.end() ? platform::MenuItem::State::on : platform::MenuItem::State::off;
    thisDisplay.subtitle = self->name + " · " + controlText(self->control);
    thisDisplay.symbolName = symbol(*self);
    menu->addItem(std::move(thisDisplay));
    menu->addItem(platform::MenuItem::separator());

    for (const auto& d : displays) {
        if (d.id == displayID) continue;
        auto other = item(d.name, std::make_shared<Target>([onSelect, id = d.id] { onSelect(id); }));
        other.state = route != overrides.end() && route->second == d.id ? platform::MenuItem::State::on
                                                                        : platform::MenuItem::State::off;
        // An unavailable display stays listed, greyed out, with "Not adjustable" as its subtitle.
        // It can still carry the check mark when an override points to it.
        other.isEnabled = d.control != Control::unavailable;
        other.subtitle = controlText(d.control);
        other.symbolName = symbol(d);
        menu->addItem(std::move(other));
    }
    // The test covers the whole list, so the note also appears when only the display itself is
    // dimmed by software.
    if (std::any_of(displays.begin(), displays.end(), [](const auto& d) { return d.control == Control::software; })) {
        menu->addItem(platform::MenuItem::separator());
        platform::MenuItem note("Software dimming leaves the backlight unchanged.");
        note.isEnabled = false;
        menu->addItem(std::move(note));
    }
    return menu;
}

void BrightnessDisplayMenu::show(const std::vector<BrightnessDisplay>& displays,
                                 const std::map<std::uint32_t, std::uint32_t>& overrides, std::uint32_t displayID,
                                 std::function<void(std::optional<std::uint32_t>)> onSelect) {
    // For an unlisted display this is null, and the helper then returns without showing anything.
    auto menu = makeMenu(displays, overrides, displayID, std::move(onSelect));
    // The island and dimming panels step below the menu while it is open.
    popUpBelowIslandsAtPointer(menu, dimmingPanelLevel);
    // The menu, and with it every target, goes only now.
    menu.reset();
}

}

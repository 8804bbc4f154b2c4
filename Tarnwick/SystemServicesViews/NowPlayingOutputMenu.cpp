/*
 * Builds and shows the menu of audio outputs, with a row for the sound settings at the end. Item
 * handlers reach their targets through weak pointers, while one static list owns the targets of
 * the latest menu. Building a menu empties that list first, so rows of an earlier menu do nothing
 * from then on. The list is not locked, so the calls must stay on one thread.
 */
#include "Tarnwick/SystemServicesViews/NowPlayingOutputMenu.hpp"

#include "Foundation/Text.hpp"
#include "Platform/Menus.hpp"
#include "Tarnwick/SystemServicesViews/PopUpMenu.hpp"

namespace tarnwick {

namespace {

using Target = MenuTarget;

// The targets of the most recent menu; the menu's items hold them only weakly.
std::vector<std::shared_ptr<Target>>& targetList() {
    static std::vector<std::shared_ptr<Target>> targets;
    return targets;
}

platform::MenuItem item(std::string title, std::function<void()> handler) {
    // The target must be in the list before this function returns; otherwise its last owner would
    // go and the row would do nothing. Locking also keeps the target alive while its handler runs,
    // even if that handler builds a new menu and so clears the list.
    auto target = std::make_shared<Target>(std::move(handler));
    targetList().push_back(target);
    return platform::MenuItem(std::move(title), [weak = std::weak_ptr<Target>(target)] {
        if (auto t = weak.lock()) t->fire();
    });
}

}

std::string NowPlayingOutputMenu::symbolName(const std::string& kind) {
    // Folding makes the match ignore case: "Apple TV" becomes "apple tv" and gives "appletv.fill".
    // Kinds that match no line get the general AirPlay symbol.
    const std::string lower = text::folding(kind, text::caseInsensitive);
    if (lower == "computer") return "laptopcomputer";
    if (lower == "homepod") return "homepod.fill";
    if (lower == "apple tv") return "appletv.fill";
    if (lower == "tv") return "tv";
    if (lower == "bluetooth device") return "hifispeaker.fill";
    return "airplayaudio";
}

std::shared_ptr<platform::Menu> NowPlayingOutputMenu::makeMenu(const std::vector<Device>& devices,
                                                               std::function<void(const Device&)> onSelect,
                                                               std::function<void()> onSoundSettings) {
    auto menu = platform::Menu::make();
    // This has to come before the first item is made, since each item adds its target to the same
    // list.
    targetList().clear();
    if (!devices.empty()) {
        menu->addItem(platform::MenuItem::sectionHeader("Play Music On"));
        for (const Device& device : devices) {
            // The device is copied into the handler, so the row does not depend on the caller's
            // vector staying alive.
            auto entry = item(device.name, [onSelect, device] {
                if (onSelect) onSelect(device);
            });
            entry.state = device.isSelected ? platform::MenuItem::State::on : platform::MenuItem::State::off;
            entry.symbolName = symbolName(device.kind);
            menu->addItem(std::move(entry));
        }
    } else {
        platform::MenuItem none("No audio outputs");
        none.isEnabled = false;
        menu->addItem(std::move(none));
    }
    menu->addItem(platform::MenuItem::separator());
    menu->addItem(item("Sound settings…", [onSoundSettings] {
        if (onSoundSettings) onSoundSettings();
    }));
    return menu;
}

void NowPlayingOutputMenu::show(const std::vector<Device>& devices, std::function<void(const Device&)> onSelect,
                                std::function<void()> onSoundSettings) {
    auto menu = makeMenu(devices, std::move(onSelect), std::move(onSoundSettings));
    // The targets stay in the static list after the menu closes, until the next one is built.
    popUpBelowIslandsAtPointer(menu);
}

std::vector<std::weak_ptr<const void>> NowPlayingOutputMenu::targets() {
    std::vector<std::weak_ptr<const void>> out;
    for (const auto& t : targetList()) out.emplace_back(t);
    return out;
}

}

/*
 * Turns accessories and scenes into symbols, and the widget's clicks, menu choices and scroll
 * steps into calls on the Home service. HomeWidgetActions is a small copyable value: its commands
 * test the service pointer and do nothing without one, while opening the Home application needs
 * only a workspace. Menus and scroll bridges are built from a snapshot and carry copies of it and
 * of the actions, so they can run after the builder has returned.
 */
#include "Tarnwick/Home/HomeWidgetHelpers.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "Foundation/Url.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick::homewidget {

namespace {

// The views point at string literals, which live as long as the program; a keyword taken from a
// temporary string would dangle.
struct SceneKeywordRow {
    const char* symbol;
    std::vector<std::string_view> keywords;
};

// Order matters: an earlier row wins, and a keyword matches anywhere in the name.
const std::vector<SceneKeywordRow>& sceneKeywordRows() {
    // Keywords must be lower case, because the name is lower-cased before the search. "Movie
    // Night" gets the moon: its "night" row stands before the row with "movie", so moving a row
    // changes the symbols of existing scenes.
    static const std::vector<SceneKeywordRow> rows {
        { "figure.walk.arrival", { "arrive", "arrival", "welcome", "i'm home", "im home" } },
        { "figure.walk.departure", { "leave", "depart", "away", "goodbye", "out" } },
        { "moon.stars.fill", { "night", "sleep", "bed", "evening", "dusk" } },
        { "sun.max.fill", { "morning", "wake", "sunrise", "rise", "day" } },
        { "tv.fill", { "movie", "tv", "film", "cinema", "watch" } },
        { "fork.knife", { "dinner", "cook", "kitchen", "meal", "lunch", "breakfast" } },
        { "party.popper.fill", { "party", "celebrate" } },
        { "book.fill", { "read" } },
        { "sofa.fill", { "relax", "chill", "lounge" } },
        { "gamecontroller.fill", { "game", "gaming" } },
        { "lightbulb.slash.fill", { "lights off", "all off", "off" } },
    };
    return rows;
}

// The climate menu lists the modes in this order.
const std::array<std::pair<HomeAccessorySnapshot::ClimateMode, const char*>, 4> climateModeTitles { {
    { HomeAccessorySnapshot::ClimateMode::off, "Off" },
    { HomeAccessorySnapshot::ClimateMode::heat, "Heat" },
    { HomeAccessorySnapshot::ClimateMode::cool, "Cool" },
    { HomeAccessorySnapshot::ClimateMode::automatic, "Auto" },
} };

}

std::string systemImage(const HomeAccessorySnapshot& a) {
    using Kind = HomeAccessorySnapshot::Kind;
    switch (a.kind) {
    // A light whose state is unknown gets the unlit symbol; the TV below follows the same rule.
    case Kind::light: return a.isOn.value_or(false) ? "lightbulb.fill" : "lightbulb";
    case Kind::powerSwitch: return "switch.2";
    case Kind::outlet: return "poweroutlet.type.b.fill";
    case Kind::fan: return "fan.fill";
    case Kind::lock: return a.isLocked.value_or(true) ? "lock.fill" : "lock.open.fill";
    case Kind::garageDoor: return a.isOpen.value_or(false) ? "door.garage.open" : "door.garage.closed";
    case Kind::thermostat: return "thermometer.medium";
    case Kind::tv: return a.isOn.value_or(false) ? "tv.fill" : "tv";
    }
    // Reached only by a kind that none of the cases names. Without a default label, a compiler can
    // warn when a new kind is left out above.
    return "house.fill";
}

std::string systemImage(const HomeSceneSnapshot& scene) {
    using Type = HomeSceneSnapshot::SceneType;
    // A known type decides alone and the name is not read. A custom type leaves the switch and is
    // judged by its name, like a scene with no type.
    if (scene.type) {
        switch (*scene.type) {
        case Type::homeArrival: return "figure.walk.arrival";
        case Type::homeDeparture: return "figure.walk.departure";
        case Type::sleep: return "moon.stars.fill";
        case Type::wakeUp: return "sun.max.fill";
        case Type::custom: break;
        }
    }
    const std::string name = kit_text::lowercased(scene.name);
    for (const auto& row : sceneKeywordRows())
        for (const auto keyword : row.keywords)
            if (name.find(keyword) != std::string::npos) return row.symbol;
    return "house.fill";
}

void openHomeApplication(platform::Workspace* workspace) {
    if (!workspace) return;
    // Where no Home application is installed an opener would only report a missing file.
    std::error_code error;
    // The overload with an error code reports a failed lookup as false instead of throwing, so an
    // unreadable path also ends here.
    if (!std::filesystem::exists(homeApplicationPath, error)) return;
    workspace->open(Url::fileUrl(homeApplicationPath, true).absoluteString());
}

double sceneButtonWidth(double rowWidth, int count) {
    // Avoids dividing by zero. Otherwise the gaps come off first: three buttons in a row of 200
    // get (200 - 8) / 3 = 64 each.
    if (count < 1) return rowWidth;
    return (rowWidth - 4.0 * (count - 1)) / count;
}

void HomeWidgetActions::activate(const HomeAccessorySnapshot& accessory) const {
    // Returns before the service is looked at, so a click on a thermostat works without one.
    if (accessory.kind == HomeAccessorySnapshot::Kind::thermostat) return openHomeApp();
    if (home) home->toggle(accessory);
}

void HomeWidgetActions::warmer(const HomeAccessorySnapshot& accessory) const {
    if (home) home->adjustTarget(accessory, temperatureStepC);
}

void HomeWidgetActions::cooler(const HomeAccessorySnapshot& accessory) const {
    // The same step as warmer with its sign turned: a step of 0.5 sends -0.5.
    if (home) home->adjustTarget(accessory, -temperatureStepC);
}

void HomeWidgetActions::chooseMode(HomeAccessorySnapshot::ClimateMode mode, const HomeAccessorySnapshot& accessory) const {
    if (home) home->setMode(mode, accessory);
}

void HomeWidgetActions::stepBrightness(const HomeAccessorySnapshot& accessory, int steps) const {
    if (home) home->adjustBrightness(accessory, steps);
}

void HomeWidgetActions::runScene(const HomeSceneSnapshot& scene) const {
    if (home) home->runScene(scene.id);
}

void HomeWidgetActions::openHomeApp() const {
    platform::Workspace* w = workspace;
    // An explicitly set workspace wins. The platform is asked for its own only after isInstalled()
    // confirms there is one; a pointer that is still null is handled by openHomeApplication.
    if (!w && platform::Services::isInstalled()) w = platform::Services::current().workspace.get();
    openHomeApplication(w);
}

void HomeWidgetActions::openPrivacySettings() const {
    if (home) home->openHomePrivacySettings();
}

void HomeWidgetActions::restartLink() const {
    if (home) home->retry();
}

std::vector<ui::MenuEntry> HomeWidgetActions::climateMenu(const HomeAccessorySnapshot& accessory) const {
    // The entries outlive this call, so they capture a copy and not `this`. The copy shares
    // ownership of the service, but its workspace is a plain pointer that must stay valid for as
    // long as the menu can be used.
    const HomeWidgetActions self = *this;
    std::vector<ui::MenuEntry> entries {
        ui::MenuEntry::item("Warmer", [self, accessory] { self.warmer(accessory); }),
        ui::MenuEntry::item("Cooler", [self, accessory] { self.cooler(accessory); }),
        ui::MenuEntry::divider(),
    };
    for (const auto& [mode, title] : climateModeTitles) {
        // The tick follows the target mode, while the tile's colour follows the current one: a
        // thermostat set to Auto that is heating ticks Auto and is drawn in the heating colour.
        const bool current = accessory.targetMode == mode;
        // A plain copy for the lambda, since older C++ standards do not let a lambda capture a
        // structured binding.
        const HomeAccessorySnapshot::ClimateMode chosen = mode;
        entries.push_back(ui::MenuEntry::item(std::string(current ? "\u2713 " : "") + title,
                                              [self, chosen, accessory] { self.chooseMode(chosen, accessory); }));
    }
    entries.push_back(ui::MenuEntry::divider());
    entries.push_back(ui::MenuEntry::item("Adjust in Home", [self] { self.openHomeApp(); }));
    return entries;
}

BrightnessScrollBridge HomeWidgetActions::brightnessScroll(const HomeAccessorySnapshot& accessory) const {
    BrightnessScrollBridge bridge;
    bridge.isEnabled = accessory.isReachable;
    // For other kinds onStep keeps its default even though the bridge is enabled, so isEnabled
    // alone does not mean that scrolling does something.
    if (accessory.isReachable && accessory.kind == HomeAccessorySnapshot::Kind::light) {
        const HomeWidgetActions self = *this;
        bridge.onStep = [self, accessory](int steps) { self.stepBrightness(accessory, steps); };
    }
    return bridge;
}

ui::View ClimateMenuModifier::body(const ui::Environment&) const {
    // Calling an empty std::function would throw, so a missing menu leaves the content as it is.
    // The menu is built while the body runs, so its tick shows the snapshot of that redraw.
    if (accessory.kind != HomeAccessorySnapshot::Kind::thermostat || !menu) return content;
    // A view's own context menu keeps the island from taking the right click.
    return content.contextMenu(menu());
}

}

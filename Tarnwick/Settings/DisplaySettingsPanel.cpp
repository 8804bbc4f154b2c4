/*
 * Builds the settings page that decides which displays show the island, how islands expand and
 * where pop-ups appear. On each build, body() reads the connected screens from the platform
 * services and passes them with the stored settings to displayRows(), which works out the state of
 * each row without touching any view. The controls write straight to the DisplaySettings object,
 * and the page observes that object, so a change leads to a new build. A change of the screens
 * takes another path: it raises screenTick, which body() reads, and then asks for the island
 * panels to be refreshed.
 */
#include "Tarnwick/Settings/DisplaySettingsPanel.hpp"

#include <algorithm>

#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsPane.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {

namespace {

using Expansion = DisplaySettings::ExpansionMode;
using Routing = DisplaySettings::PopupRouting;

// Shared by the info text and the tooltip of the disabled control, so both give the same reason.
constexpr const char* mirrorSentence = "Mirror sends pop-ups to every island.";

}

// Turns settings and screens into plain row data, in the order of `connected`. Example: with
// displays 1 (main, named "Built-in") and 2 (no name) and 2 switched off, the enabled list is {1}.
// Row 1 is then on and locked with the longer info text, and row 2 is titled "Display", off and
// free to be switched on.
std::vector<DisplaySettingsPanel::DisplayRow>
DisplaySettingsPanel::displayRows(const DisplaySettings& settings, const std::vector<std::pair<std::uint32_t, std::string>>& connected,
                                  std::uint32_t mainDisplayID) {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, name] : connected) ids.push_back(id);
    // The rule the shell makes panels by: the display it brings back when all are off counts as on.
    const auto enabled = settings.enabledDisplays(ids, mainDisplayID);
    std::vector<DisplayRow> rows;
    for (const auto& [id, name] : connected) {
        DisplayRow row;
        row.displayID = id;
        row.title = name.empty() ? "Display" : name;
        row.isOn = std::find(enabled.begin(), enabled.end(), id) != enabled.end();
        // Locked means this is the only enabled display, so switching it off would leave none. The
        // size test comes first and guards front(), which must not be called on an empty list.
        row.locked = enabled.size() == 1 && enabled.front() == id;
        row.info = id == mainDisplayID ? "Main display." : "Connected display.";
        if (row.locked) row.info += " At least one display must show the island, so this display stays enabled.";
        rows.push_back(std::move(row));
    }
    return rows;
}

// In mirror mode the extra sentence follows after a blank line. The std::string around the line
// breaks is needed because two C strings cannot be joined with +.
std::string DisplaySettingsPanel::popupInfo(bool mirror) {
    std::string text = "Choose where volume, brightness, media, timer, and build banners appear.";
    if (mirror) text += std::string("\n\n") + mirrorSentence;
    return text;
}

ui::View DisplaySettingsPanel::body(const ui::Environment& env) const {
    DisplaySettings* settings = displaySettings;
    // Without a settings object there is nothing to bind the controls to, so the page is empty.
    // Everything below may use the pointer unchecked.
    if (!settings) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    (void)screenTick.get();  // read, so a change of the screens rebuilds the list

    // Stays empty when no services are installed or they offer no screens; the page then still
    // builds, with an empty display list. Screens with id 0 are left out, so the starting mainID
    // of 0 matches no row.
    std::vector<std::pair<std::uint32_t, std::string>> connected;
    std::uint32_t mainID = 0;
    if (platform::Services::isInstalled() && platform::Services::current().screens) {
        const auto& screens = *platform::Services::current().screens;
        for (const auto& s : screens.screens())
            if (s.displayID != 0) connected.emplace_back(s.displayID, s.localizedName);
        mainID = screens.mainDisplayID();
    }

    // Read once, so the info text, the disabled state and the tooltip agree within one build.
    const bool mirror = settings->expansionMode.get() == Expansion::mirror;
    const auto expansionName = [](const Expansion& e) { return std::string(e == Expansion::independent ? "Independent" : "Mirror"); };
    const auto routingName = [](const Routing& r) {
        return std::string(r == Routing::mainOnly ? "Main display" : r == Routing::activeDisplay ? "Active display" : "All displays");
    };
    using Density = SettingsSegmentedControlCore::Density;
    using Emphasis = SettingsSegmentedControlCore::Emphasis;

    const ui::View expansion = SettingsFlatSection {
        .title = "Expansion",
        .icon = std::string("arrow.up.left.and.arrow.down.right"),
        .content = SettingsCardRow { .title = "Expand islands",
                                     .info = std::string("Independent expands only the island you point at. Mirror expands every island together."),
                                     .trailing = SettingsSegmentedControl<Expansion>({ Expansion::independent, Expansion::mirror }, expansionName,
                                                                                     ui::Binding<Expansion>::to(settings->expansionMode),
                                                                                     "Island expansion behavior", Density::regular, Emphasis::quiet) }
    };
    // In mirror mode the routing control is disabled, but its binding stays in place and the
    // stored choice is not changed here. Going back to independent mode brings the earlier routing
    // back.
    const ui::View popups = SettingsFlatSection {
        .title = "Pop-ups",
        .icon = std::string("bubble.middle.top"),
        .content = ui::VStack(ui::HorizontalAlignment::leading, 0,
                              { SettingsCardRow { .title = "Show on",
                                                  .info = popupInfo(mirror),
                                                  .trailing = ui::View(SettingsSegmentedControl<Routing>(
                                                                           { Routing::mainOnly, Routing::activeDisplay, Routing::allDisplays },
                                                                           routingName, ui::Binding<Routing>::to(settings->popupRouting),
                                                                           "Pop-up display routing", Density::regular, Emphasis::quiet))
                                                                  .disabled(mirror)
                                                                  .help(mirror ? mirrorSentence : "") } })
    };

    ui::Views rows;
    const auto displays = displayRows(*settings, connected, mainID);
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const DisplayRow& d = displays[i];
        ui::Views trailing;
        // The lock is a visual sign only and is hidden from accessibility; the spoken hint of the
        // switch gives the same information in words.
        if (d.locked)
            trailing.push_back(ui::Image::system("lock.fill")
                                   .font(ui::Font::system(10 * f, ui::Weight::semibold))
                                   .foregroundStyle(ui::ShapeStyle(ui::primary.opacity(0.52)))
                                   .accessibilityHidden());
        // Copied out of the row because the setter below runs after body() has returned, when
        // `displays` and the reference d no longer exist.
        const std::uint32_t id = d.displayID;
        // The getter returns the value computed for this build instead of asking the settings
        // again, so the switch agrees with the rule in displayRows(), which can count a display as
        // on. The setter writes to the settings through a raw pointer, so the settings must
        // outlive the view; the new state arrives with the next build.
        trailing.push_back(SettingsSwitch { .isOn = ui::Binding<bool>([on = d.isOn] { return on; },
                                                                      [settings, id](bool v) { settings->setDisplayEnabled(v, id); }),
                                            .enabled = !d.locked,
                                            .spokenLabel = "Show island on " + d.title,
                                            .spokenHint = d.locked ? "Locked. At least one display must show the island." : "" });
        // The display id serves as the view's identity, so a row stays tied to its display when
        // screens are added, removed or reordered.
        rows.push_back(ui::View(SettingsCardRow { .title = d.title,
                                                  .info = d.info,
                                                  .trailing = ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(trailing)) })
                           .id(std::to_string(id)));
        // A divider goes between rows but not after the last: three displays give two dividers.
        // Writing i + 1 < size() avoids size() - 1, which would wrap around for an empty list.
        if (i + 1 < displays.size()) rows.push_back(SettingsFlatDivider {});
    }
    const ui::View shownOn = ui::View(SettingsFlatSection { .title = "Show island on",
                                                            .icon = std::string("display.2"),
                                                            .content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows)) })
                                 .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);

    // The binding is taken here and copied into the action, which runs long after this const
    // method has finished.
    const auto tick = screenTick.binding();
    // Observing the settings is what rebuilds the page after a switch or a segmented control has
    // written to them. Without it, the display switches would keep showing the value captured in
    // their getters.
    const ui::View page = ui::VStack(ui::HorizontalAlignment::leading, 28 * f,
                                     { ui::VStack(ui::HorizontalAlignment::leading, 28 * f, { expansion, popups }), shownOn })
                              .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
                              .observe(*settings);
    // Raising the tick changes state that body() has read, so the list is rebuilt from the current
    // screens; the number itself has no meaning. The hook is tested first because it may not be
    // set, and calling an empty one would fail.
    return SettingsScreenChangeObserver { .content = page, .action = [tick] {
                                             tick.set(tick.get() + 1);
                                             if (IslandControllerHooks::scheduleRefreshPanels) IslandControllerHooks::scheduleRefreshPanels();
                                         } };
}

}

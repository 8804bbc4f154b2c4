/*
 * Declares the island's settings as published values with their starting defaults, and gives the
 * enums among them fixed texts. Each published setting is tied to the model passed to the
 * constructor and holds the default beside it until another value is assigned. The RawCases tables
 * after the struct pair enum cases with texts, so reordering an enum does not alter the text of a
 * case. Some defaults differ from those pinPreviousDefaults stores for an existing installation,
 * so a default changed here does not reach an installation that already has a value stored.
 */
#pragma once
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/JsonEnum.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Glances/CalendarCompactFace.hpp"
#include "Tarnwick/Island/CompactDisplayLayout.hpp"
#include "Tarnwick/Island/CrownReadouts.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"

namespace tarnwick {

// The island's behaviour and layout settings, each read once when the model is built and written back by
// its change handler.
struct IslandViewModelSettings : IslandViewModelArea {
    enum class CompactIslandMode { enabled, off, dark, clear };
    // A std::set of these iterates in declaration order, whatever order the cases were inserted
    // in.
    enum class XcodeMenuAction { open, quit, run, build, test, stop, upload };
    // The order of the three built-in pages, left to right.
    enum class ExpandedPageArrangement {
        // Each name reads left to right: homeAppsActions puts home first, then apps, then actions.
        // The six cases are all the orders three pages can have.
        actionsAppsHome, homeAppsActions, appsActionsHome, homeActionsApps, appsHomeActions, actionsHomeApps
    };
    // The actions dock can move to the apps page and, in the next enum, the recent apps to the
    // actions page; neither can name its own page except as ownPage.
    enum class ActionsDockPlacement { ownPage, home, appsPage };
    enum class RecentAppsPlacement { ownPage, home, actionsPage };
    enum class TileGridLayout { twoRows, oneRow };
    using BatteryPercentagePlacement = IslandBatteryPercentagePlacement;

    // The base is built before the members, so the initializers below can already use m_model.
    explicit IslandViewModelSettings(ObservableObject* model) : IslandViewModelArea(model) {}

    // The default for an installation with no stored mode; pinPreviousDefaults gives an existing
    // one "enabled" or "off" instead.
    Published<CompactIslandMode> compactIslandMode { m_model, CompactIslandMode::enabled };
    Published<bool> compactIslandExpandsOnHover { m_model, true };
    // An existing installation with no stored delays is pinned to 0.0 for expanding and 2.0 for
    // collapsing, not to this 0.2 and the 0.8 below.
    Published<double> compactIslandExpandDelay { m_model, 0.2 };
    Published<double> compactIslandCollapseDelay { m_model, 0.8 };
    // Existing installations without a stored value are pinned to true, the opposite of this
    // default.
    Published<bool> compactAfterWindowSelection { m_model, false };
    Published<double> pageResumeDuration { m_model, 30 };
    Published<bool> clockShowsSeconds { m_model, false };
    Published<bool> crownClockShowsSeconds { m_model, false };
    Published<CrownReadoutMode> crownReadoutMode { m_model, CrownReadoutMode::automatic };
    Published<bool> showsRecentAppsDock { m_model, true };
    // False gives the accessory policy (no Dock icon).
    Published<bool> showsDockIcon { m_model, false };
    Published<bool> showsRunningAppOutline { m_model, true };
    Published<BatteryPercentagePlacement> batteryPercentagePlacement { m_model, BatteryPercentagePlacement::inside };
    Published<BatteryPercentagePlacement> crownBatteryPercentagePlacement { m_model,
                                                                           BatteryPercentagePlacement::inside };
    Published<CompactDisplayLayout> compactDisplayLayout { m_model, {} };
    Published<ExpandedPageArrangement> expandedPageArrangement { m_model, ExpandedPageArrangement::actionsAppsHome };
    // This default and the next point at each other: the actions go to the apps page and the
    // recent apps to the actions page. Code that places them has to allow for both at once.
    Published<ActionsDockPlacement> actionsDockPlacement { m_model, ActionsDockPlacement::appsPage };
    Published<RecentAppsPlacement> recentAppsPlacement { m_model, RecentAppsPlacement::actionsPage };
    // The share of the combined menu's width given to its controls.
    Published<double> combinedMenuControlsFraction { m_model, 0.5 };
    // Side by side with the pinned value: new installations start stacked, existing ones without a
    // stored value get false.
    Published<bool> glanceWidgetsStacked { m_model, true };
    Published<std::vector<IslandPageSection>> homeSectionOrder { m_model, defaultHomeSectionOrder() };
    Published<std::vector<std::string>> shortcutWidgetNames { m_model, {} };
    Published<CalendarCompactFace> calendarCompactFace { m_model, CalendarCompactFace::day };
    Published<long long> homeDockStackRow { m_model, 0 };
    Published<long long> homeRecentsStackRow { m_model, 0 };
    Published<std::set<XcodeMenuAction>> enabledXcodeMenuActions { m_model, allXcodeMenuActions() };

    // Read here; what a change starts or stops belongs to the communication features.
    Published<bool> messagesIntegrationEnabled { m_model, false };
    // These four start on, while the messages integration above starts off.
    Published<bool> accessoryCardsEnabled { m_model, true };
    Published<bool> notificationIntegrationEnabled { m_model, true };
    Published<bool> callsIntegrationEnabled { m_model, true };
    Published<bool> callVideoEnabled { m_model, true };

    // The one setting here that is not published: it is const, so it keeps this value for the
    // object's life, and it also rules out assigning one settings object to another.
    const TileGridLayout tileGridLayout { TileGridLayout::oneRow };

    static std::vector<IslandPageSection> defaultHomeSectionOrder() {
        // Already meets the rule of normalizedSectionOrder: no section repeats, and recents comes
        // directly after actions.
        return { IslandPageSection::nowPlaying, IslandPageSection::actions, IslandPageSection::recents,
                 IslandPageSection::widgets };
    }
    static std::set<XcodeMenuAction> allXcodeMenuActions() {
        // Written out by hand, so a case added to the enum stays out of the default set until it
        // is added here too.
        return { XcodeMenuAction::open, XcodeMenuAction::quit, XcodeMenuAction::run, XcodeMenuAction::build,
                 XcodeMenuAction::test, XcodeMenuAction::stop, XcodeMenuAction::upload };
    }
    // Keeps the actions dock and the recent apps together, actions first; drops repeats.
    static std::vector<IslandPageSection> normalizedSectionOrder(const std::vector<IslandPageSection>& order);
    static std::vector<std::int64_t> pageIDs(ExpandedPageArrangement arrangement);
};

// The specializations stand after the struct because its nested enums must be declared first, and
// in this header so that they are seen before RawCases is first used for these types.
template <> struct RawCases<IslandViewModelSettings::CompactIslandMode> {
    using E = IslandViewModelSettings::CompactIslandMode;
    static constexpr std::string_view typeName = "CompactIslandMode";
    // The array takes its length from the pairs, so a new case needs one more pair and no count.
    // The compiler does not compare the list with the enum. The texts "enabled" and "off" are also
    // written by pinPreviousDefaults, so both places must spell them alike.
    static constexpr std::array values {
        std::pair { E::enabled, std::string_view("enabled") }, std::pair { E::off, std::string_view("off") },
        std::pair { E::dark, std::string_view("dark") }, std::pair { E::clear, std::string_view("clear") },
    };
};
template <> struct RawCases<IslandViewModelSettings::XcodeMenuAction> {
    using E = IslandViewModelSettings::XcodeMenuAction;
    static constexpr std::string_view typeName = "XcodeMenuAction";
    static constexpr std::array values {
        std::pair { E::open, std::string_view("open") }, std::pair { E::quit, std::string_view("quit") },
        std::pair { E::run, std::string_view("run") }, std::pair { E::build, std::string_view("build") },
        std::pair { E::test, std::string_view("test") }, std::pair { E::stop, std::string_view("stop") },
        std::pair { E::upload, std::string_view("upload") },
    };
};
// The texts repeat the case names, but the two are independent: renaming a case leaves its text as
// it was, while changing a text changes what stands for the case.
template <> struct RawCases<IslandViewModelSettings::ExpandedPageArrangement> {
    using E = IslandViewModelSettings::ExpandedPageArrangement;
    static constexpr std::string_view typeName = "ExpandedPageArrangement";
    static constexpr std::array values {
        std::pair { E::actionsAppsHome, std::string_view("actionsAppsHome") },
        std::pair { E::homeAppsActions, std::string_view("homeAppsActions") },
        std::pair { E::appsActionsHome, std::string_view("appsActionsHome") },
        std::pair { E::homeActionsApps, std::string_view("homeActionsApps") },
        std::pair { E::appsHomeActions, std::string_view("appsHomeActions") },
        std::pair { E::actionsHomeApps, std::string_view("actionsHomeApps") },
    };
};
template <> struct RawCases<IslandViewModelSettings::ActionsDockPlacement> {
    using E = IslandViewModelSettings::ActionsDockPlacement;
    static constexpr std::string_view typeName = "ActionsDockPlacement";
    static constexpr std::array values {
        std::pair { E::ownPage, std::string_view("ownPage") }, std::pair { E::home, std::string_view("home") },
        std::pair { E::appsPage, std::string_view("appsPage") },
    };
};
// The texts "ownPage" and "home" occur in the table above too; they do not clash, since each table
// belongs to its own enum type.
template <> struct RawCases<IslandViewModelSettings::RecentAppsPlacement> {
    using E = IslandViewModelSettings::RecentAppsPlacement;
    static constexpr std::string_view typeName = "RecentAppsPlacement";
    static constexpr std::array values {
        std::pair { E::ownPage, std::string_view("ownPage") }, std::pair { E::home, std::string_view("home") },
        std::pair { E::actionsPage, std::string_view("actionsPage") },
    };
};

}

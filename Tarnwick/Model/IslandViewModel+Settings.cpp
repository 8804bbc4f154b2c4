// The persisted island settings: how each is read at construction and written back on change.
#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/PageResumeDuration.hpp"
#include "Tarnwick/Island/IslandScale.hpp"

namespace tarnwick {

namespace {
// These strings are the names under which users' choices are already stored. Changing one makes
// the next load miss the old value and fall back to its default.
constexpr const char* compactIslandModeKey = "tarnwick.compactIslandMode.v1";
// The Boolean forerunner of the mode key: read only when no valid mode is stored, but written
// together with it.
constexpr const char* alwaysShowCompactPillKey = "tarnwick.alwaysShowCompactPill.v1";
constexpr const char* expandsOnHoverKey = "tarnwick.compactIslandExpandsOnHover.v1";
constexpr const char* expandDelayKey = "tarnwick.compactIslandExpandDelay.v1";
constexpr const char* collapseDelayKey = "tarnwick.compactIslandCollapseDelay.v1";
constexpr const char* compactAfterWindowSelectionKey = "tarnwick.compactAfterWindowSelection.v1";
constexpr const char* pageResumeDurationKey = "tarnwick.pageResumeDuration.v1";
constexpr const char* clockShowsSecondsKey = "tarnwick.clockShowsSeconds.v1";
constexpr const char* crownClockShowsSecondsKey = "tarnwick.crownClockShowsSeconds.v1";
constexpr const char* crownReadoutModeKey = "tarnwick.crownReadoutMode.v1";
constexpr const char* showsRecentAppsDockKey = "tarnwick.showsRecentAppsDock.v1";
constexpr const char* showsDockIconKey = "tarnwick.showsDockIcon.v1";
constexpr const char* showsRunningAppOutlineKey = "tarnwick.showsRunningAppOutline.v1";
constexpr const char* batteryPlacementKey = "tarnwick.batteryPercentagePlacement.v1";
constexpr const char* crownBatteryPlacementKey = "tarnwick.crownBatteryPercentagePlacement.v1";
constexpr const char* pageArrangementKey = "tarnwick.pageArrangement.v1";
constexpr const char* actionsDockPlacementKey = "tarnwick.actionsDockPlacement.v1";
// A Boolean companion of the placement key above, as recentAppsOnHomeKey is for its own.
// loadDockPlacements falls back on them when no valid placement name is stored.
constexpr const char* actionsDockOnHomeKey = "tarnwick.actionsDockOnHome.v1";
constexpr const char* recentAppsPlacementKey = "tarnwick.recentAppsPlacement.v1";
constexpr const char* recentAppsOnHomeKey = "tarnwick.recentAppsOnHome.v1";
constexpr const char* homeSectionOrderKey = "tarnwick.homeSectionOrder.v1";
constexpr const char* combinedMenuFractionKey = "tarnwick.combinedMenuControlsFraction.v1";
constexpr const char* glanceWidgetsStackedKey = "tarnwick.glanceWidgetsStacked.v1";
constexpr const char* shortcutWidgetNamesKey = "tarnwick.shortcutWidgetNames.v1";
constexpr const char* calendarCompactFaceKey = "tarnwick.calendarCompactFace.v1";
constexpr const char* homeDockStackRowKey = "tarnwick.homeDockStackRow.v1";
constexpr const char* homeRecentsStackRowKey = "tarnwick.homeRecentsStackRow.v1";
constexpr const char* settingsTabOrderKey = "tarnwick.settingsTabOrder.v1";
constexpr const char* islandScaleKey = "tarnwick.islandScale.v1";
constexpr const char* appearanceKey = "tarnwick.appearance.v1";
constexpr const char* actionIconStyleKey = "tarnwick.actionIconStyleExperiment.v1";
constexpr const char* xcodeMenuActionsKey = "tarnwick.xcodeMenuActions.v1";
// The wait after the latest debounced surface change before it is written.
constexpr double surfaceSaveDelay = 0.3;

UserDefaults& store() { return UserDefaults::standard(); }

// "A stored Boolean": a Boolean, or a number that is exactly 0 or 1.
bool storedBool(const UserDefaults& defaults, const char* key, bool fallback) {
    // A missing value and one that does not read as a Boolean, such as the number 2, both end in
    // the fallback.
    const auto value = defaults.object(key);
    return (value ? value->bridgedBoolean() : std::nullopt).value_or(fallback);
}

// A stored real (integers count, Booleans do not) that is finite; else nullopt.
std::optional<double> storedFiniteDouble(const UserDefaults& defaults, const char* key) {
    const auto value = defaults.object(key);
    // The Boolean test stands apart from the number test so that a stored true is not taken as a
    // delay or fraction of 1.
    if (!value || value->boolean() || !value->isNumber()) return std::nullopt;
    const double d = *value->numberValue();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// A missing value, a value that is not a string and a name the enum does not know all give
// nullopt, so the caller's one fallback covers the three.
template <RawEnum E> std::optional<E> storedCase(const UserDefaults& defaults, const char* key) {
    const auto value = defaults.object(key);
    const std::string* raw = value ? value->string() : nullptr;
    return raw ? fromRaw<E>(*raw) : std::nullopt;
}

template <RawEnum E> PlistValue rawValue(E e) { return std::string(toRaw(e)); }

// For doubles NaN counts as changed.
bool differs(double a, double b) { return !(a == b); }

// The finite test must come first, because clamp would hand NaN back. 0.9 becomes 0.72, while
// infinity becomes 0.5 and not the upper bound. loadCombinedMenuControlsFraction repeats these
// bounds and this default, so change them together.
double normalizedFraction(double f) { return std::isfinite(f) ? std::clamp(f, 0.28, 0.72) : 0.5; }

PlistValue sectionNames(const std::vector<IslandPageSection>& order) {
    PlistValue::Array names;
    for (auto s : order) names.emplace_back(std::string(toRaw(s)));
    return names;
}
}

// Removes duplicates and keeps actions and recents side by side, actions first, at the place where
// either of them first appears. recents, nowPlaying, actions becomes actions, recents, nowPlaying.
// Naming one of the pair brings in the other; no other section is added, and an empty order stays
// empty. Normalizing a result again changes nothing, which the homeSectionOrder handler relies on
// when it assigns the value back.
std::vector<IslandPageSection> IslandViewModelSettings::normalizedSectionOrder(
    const std::vector<IslandPageSection>& order) {
    std::vector<IslandPageSection> out;
    const auto has = [&](IslandPageSection s) { return std::find(out.begin(), out.end(), s) != out.end(); };
    for (auto s : order) {
        // Also skips the second half of the pair, since both were pushed when the first was met.
        if (has(s)) continue;
        if (s == IslandPageSection::actions || s == IslandPageSection::recents) {
            out.push_back(IslandPageSection::actions);
            out.push_back(IslandPageSection::recents);
        } else {
            out.push_back(s);
        }
    }
    return out;
}

// The IDs are fixed per page and only their order varies: 0 is actions, 1 is apps and 2 is home.
// homeActionsApps therefore gives 2, 0, 1.
std::vector<std::int64_t> IslandViewModelSettings::pageIDs(ExpandedPageArrangement arrangement) {
    switch (arrangement) {
    case ExpandedPageArrangement::actionsAppsHome: return { 0, 1, 2 };
    case ExpandedPageArrangement::homeAppsActions: return { 2, 1, 0 };
    case ExpandedPageArrangement::appsActionsHome: return { 1, 0, 2 };
    case ExpandedPageArrangement::homeActionsApps: return { 2, 0, 1 };
    case ExpandedPageArrangement::appsHomeActions: return { 1, 2, 0 };
    case ExpandedPageArrangement::actionsHomeApps: return { 0, 2, 1 };
    }
    // Only a value outside the enum gets here, and it is treated as actionsAppsHome, the same
    // arrangement loadSettings falls back to.
    return { 0, 1, 2 };
}

// A valid stored mode wins over the older Boolean. With neither stored the mode is enabled.
IslandViewModel::CompactIslandMode IslandViewModel::loadCompactIslandMode(const UserDefaults& defaults) {
    if (const auto mode = storedCase<CompactIslandMode>(defaults, compactIslandModeKey)) return *mode;
    const auto pill = defaults.object(alwaysShowCompactPillKey);
    if (!pill) return CompactIslandMode::enabled;
    const auto shown = pill->bridgedBoolean();
    // Compares an optional with false: only a value that reads as false turns the mode off. An
    // unreadable one is empty, not false, and leaves it enabled.
    return shown == false ? CompactIslandMode::off : CompactIslandMode::enabled;
}

double IslandViewModel::loadCompactIslandExpandDelay(const UserDefaults& defaults) {
    // The limits apply after the fallback, so a stored 5 loads as 2.0 and a stored -1 as 0.0.
    // Values that are not finite were already dropped by storedFiniteDouble and load as 0.2.
    return std::clamp(storedFiniteDouble(defaults, expandDelayKey).value_or(0.2), 0.0, 2.0);
}

double IslandViewModel::loadCompactIslandCollapseDelay(const UserDefaults& defaults) {
    // Works like the expand delay, but with a default of 0.8 and a higher limit of 3.0.
    return std::clamp(storedFiniteDouble(defaults, collapseDelayKey).value_or(0.8), 0.0, 3.0);
}

IslandViewModel::BatteryPercentagePlacement IslandViewModel::loadBatteryPercentagePlacement(
    const UserDefaults& defaults) {
    // An empty optional never equals beside, so a missing or unknown name gives inside.
    return storedCase<BatteryPercentagePlacement>(defaults, batteryPlacementKey) == BatteryPercentagePlacement::beside
        ? BatteryPercentagePlacement::beside
        : BatteryPercentagePlacement::inside;
}

double IslandViewModel::loadCombinedMenuControlsFraction(const UserDefaults& defaults) {
    return std::clamp(storedFiniteDouble(defaults, combinedMenuFractionKey).value_or(0.5), 0.28, 0.72);
}

IslandViewModel::AppearancePreference IslandViewModel::loadAppearancePreference(const UserDefaults& defaults) {
    return storedCase<AppearancePreference>(defaults, appearanceKey).value_or(AppearancePreference::system);
}

ActionIconStyle IslandViewModel::loadActionIconStyle(const UserDefaults& defaults) {
    return storedCase<ActionIconStyle>(defaults, actionIconStyleKey).value_or(ActionIconStyle::current);
}

// Unknown names are skipped rather than failing the whole list. If nothing valid remains, all
// actions are enabled, so the result holds at least what allXcodeMenuActions returns;
// saveEnabledXcodeMenuActions treats an empty set the same way.
std::set<IslandViewModel::XcodeMenuAction> IslandViewModel::loadEnabledXcodeMenuActions(const UserDefaults& defaults) {
    std::set<XcodeMenuAction> actions;
    if (const auto names = defaults.stringArray(xcodeMenuActionsKey))
        for (const auto& name : *names)
            if (const auto action = fromRaw<XcodeMenuAction>(name)) actions.insert(*action);
    return actions.empty() ? allXcodeMenuActions() : actions;
}

// Settles the two placements as a pair: both docks are at home, or neither is. If actions is at
// home and recents is not, the result is appsPage and actionsPage. The settled pair is written
// back under all four keys, so a second call reads what the first wrote and returns the same
// result.
std::pair<IslandViewModel::ActionsDockPlacement, IslandViewModel::RecentAppsPlacement>
IslandViewModel::loadDockPlacements(UserDefaults& defaults) {
    // A valid placement name wins; the Boolean decides only when there is none. The ownPage value
    // serves only this step, as the result below never contains it.
    const auto actions = storedCase<ActionsDockPlacement>(defaults, actionsDockPlacementKey)
                             .value_or(defaults.boolForKey(actionsDockOnHomeKey) ? ActionsDockPlacement::home
                                                                                 : ActionsDockPlacement::ownPage);
    const auto recent = storedCase<RecentAppsPlacement>(defaults, recentAppsPlacementKey);
    const bool recentAtHome = recent ? *recent == RecentAppsPlacement::home : defaults.boolForKey(recentAppsOnHomeKey);
    const bool bothHome = actions == ActionsDockPlacement::home && recentAtHome;
    const std::pair result = bothHome ? std::pair { ActionsDockPlacement::home, RecentAppsPlacement::home }
                                      : std::pair { ActionsDockPlacement::appsPage, RecentAppsPlacement::actionsPage };
    // The names and the Booleans are written together so that both ways of reading give the same
    // answer next time.
    defaults.set(actionsDockPlacementKey, rawValue(result.first));
    defaults.set(recentAppsPlacementKey, rawValue(result.second));
    defaults.set(actionsDockOnHomeKey, bothHome);
    defaults.set(recentAppsOnHomeKey, bothHome);
    return result;
}

// Repairs a stored order instead of rejecting it: unknown and repeated names are dropped, and
// missing sections are added. A stored recents, actions comes out starting with nowPlaying,
// actions, recents, followed by whatever default sections were missing.
std::vector<IslandPageSection> IslandViewModel::loadHomeSectionOrder(const UserDefaults& defaults) {
    const auto names = defaults.stringArray(homeSectionOrderKey);
    if (!names || names->empty()) return defaultHomeSectionOrder();
    std::vector<IslandPageSection> order;
    const auto has = [&](IslandPageSection s) { return std::find(order.begin(), order.end(), s) != order.end(); };
    for (const auto& name : *names)
        if (const auto s = fromRaw<IslandPageSection>(name); s && !has(*s)) order.push_back(*s);
    // A missing nowPlaying goes to the front, while the loop below appends other missing sections
    // at the end. This step must come first, or the loop could append nowPlaying last.
    if (!has(IslandPageSection::nowPlaying)) order.insert(order.begin(), IslandPageSection::nowPlaying);
    for (auto s : defaultHomeSectionOrder())
        if (!has(s)) order.push_back(s);
    // Comes last because the steps above can leave actions and recents apart or in reverse order.
    return normalizedSectionOrder(order);
}

// On unless a stored value reads as false; the calls and call video settings below follow the same
// rule.
bool IslandViewModel::loadNotificationIntegrationEnabled(const UserDefaults& defaults) {
    return storedBool(defaults, notificationsIntegrationKey, true);
}
bool IslandViewModel::loadCallsIntegrationEnabled(const UserDefaults& defaults) {
    return storedBool(defaults, callsIntegrationKey, true);
}
bool IslandViewModel::loadCallVideoEnabled(const UserDefaults& defaults) { return storedBool(defaults, callVideoKey, true); }

// Construction assigns before any handler is installed, so loading writes only where a rule writes back.
void IslandViewModel::loadSettings(UserDefaults& defaults) {
    // Handlers are added separately by installSettingsHandlers. Running that first would make the
    // assignments here write the loaded values straight back to the store.
    compactIslandMode = loadCompactIslandMode(defaults);
    compactIslandExpandsOnHover = storedBool(defaults, expandsOnHoverKey, true);
    compactIslandExpandDelay = loadCompactIslandExpandDelay(defaults);
    compactIslandCollapseDelay = loadCompactIslandCollapseDelay(defaults);
    compactAfterWindowSelection = storedBool(defaults, compactAfterWindowSelectionKey, false);
    pageResumeDuration = readPageResumeDuration(defaults);
    clockShowsSeconds = defaults.boolForKey(clockShowsSecondsKey);
    crownClockShowsSeconds = migrateCrownReadoutSettings(defaults).crownClockShowsSeconds;
    crownReadoutMode = readCrownReadoutMode(defaults);
    showsRecentAppsDock = storedBool(defaults, showsRecentAppsDockKey, true);
    showsDockIcon = storedBool(defaults, showsDockIconKey, false);
    showsRunningAppOutline = storedBool(defaults, showsRunningAppOutlineKey, true);
    batteryPercentagePlacement = loadBatteryPercentagePlacement(defaults);
    crownBatteryPercentagePlacement = migrateCrownReadoutSettings(defaults).crownBatteryPercentagePlacement;
    compactDisplayLayout = CompactDisplayLayout::load(defaults);
    expandedPageArrangement = storedCase<ExpandedPageArrangement>(defaults, pageArrangementKey)
                                  .value_or(ExpandedPageArrangement::actionsAppsHome);
    // Each call settles and stores the whole pair, and one half is taken from each. The halves
    // agree because the second call reads the result of the first.
    actionsDockPlacement = loadDockPlacements(defaults).first;
    recentAppsPlacement = loadDockPlacements(defaults).second;
    combinedMenuControlsFraction = loadCombinedMenuControlsFraction(defaults);
    glanceWidgetsStacked = storedBool(defaults, glanceWidgetsStackedKey, true);
    homeSectionOrder = loadHomeSectionOrder(defaults);
    shortcutWidgetNames = defaults.stringArray(shortcutWidgetNamesKey).value_or(std::vector<std::string> {});
    // Only the exact word "month" selects the month face; a missing or different value gives the
    // day face.
    calendarCompactFace = defaults.string(calendarCompactFaceKey) == std::optional<std::string>("month")
        ? CalendarCompactFace::month
        : CalendarCompactFace::day;
    homeDockStackRow = defaults.integer(homeDockStackRowKey);
    homeRecentsStackRow = defaults.integer(homeRecentsStackRowKey);

    settingsTabOrder = SettingsTabOrder::decode(defaults.stringArray(settingsTabOrderKey).value_or(
        std::vector<std::string> {}));
    surfacePreferences = IslandSurfacePreferences::load(defaults);
    islandScale = storedIslandScale(defaults);
    appearancePreference = loadAppearancePreference(defaults);
    actionIconStyle = loadActionIconStyle(defaults);

    messagesIntegrationEnabled = defaults.boolForKey(messagesIntegrationKey);
    accessoryCardsEnabled = storedBool(defaults, accessoryCardsKey, true);
    notificationIntegrationEnabled = loadNotificationIntegrationEnabled(defaults);
    callsIntegrationEnabled = loadCallsIntegrationEnabled(defaults);
    callVideoEnabled = loadCallVideoEnabled(defaults);

    enabledXcodeMenuActions = loadEnabledXcodeMenuActions(defaults);
}

// Connects each setting to its write. A handler runs after the assignment and receives the old
// value, so the new one is read from the property. The handlers hold references to this model and
// must not be called once it is gone. All of them write to the standard store, whichever store
// loadSettings was given.
void IslandViewModel::installSettingsHandlers() {
    // Written on every assignment, equal values too.
    const auto always = [](Published<bool>& property, const char* key) {
        // The property is captured by reference and read when the handler runs; capturing its
        // value here would store the value from installation time on every change.
        property.onDidSet([&property, key](const bool&) { store().set(key, property.get()); });
    };
    always(compactIslandExpandsOnHover, expandsOnHoverKey);
    always(compactAfterWindowSelection, compactAfterWindowSelectionKey);
    always(clockShowsSeconds, clockShowsSecondsKey);
    always(crownClockShowsSeconds, crownClockShowsSecondsKey);
    always(showsRecentAppsDock, showsRecentAppsDockKey);
    always(showsRunningAppOutline, showsRunningAppOutlineKey);
    // A change is stored and then applied to the running application. A value set by loadSettings
    // beforehand does not pass through here, so it needs its own call to applyDockIconPolicy.
    showsDockIcon.onDidSet([this](const bool&) {
        store().set(showsDockIconKey, showsDockIcon.get());
        applyDockIconPolicy();
    });
    // Keeps the older Boolean in step with the mode: off stores false, any other mode stores true.
    // loadCompactIslandMode can then still tell off from on if the mode name is not recognised.
    compactIslandMode.onDidSet([this](const CompactIslandMode&) {
        store().set(compactIslandModeKey, rawValue(compactIslandMode.get()));
        store().set(alwaysShowCompactPillKey, compactIslandMode.get() != CompactIslandMode::off);
    });
    crownReadoutMode.onDidSet([this](const CrownReadoutMode&) {
        store().set(crownReadoutModeKey, rawValue(crownReadoutMode.get()));
    });
    batteryPercentagePlacement.onDidSet([this](const BatteryPercentagePlacement&) {
        store().set(batteryPlacementKey, rawValue(batteryPercentagePlacement.get()));
    });
    crownBatteryPercentagePlacement.onDidSet([this](const BatteryPercentagePlacement&) {
        store().set(crownBatteryPlacementKey, rawValue(crownBatteryPercentagePlacement.get()));
    });
    appearancePreference.onDidSet([this](const AppearancePreference&) {
        store().set(appearanceKey, rawValue(appearancePreference.get()));
    });
    // Has no comparison with the old set; the save also replaces an empty set.
    enabledXcodeMenuActions.onDidSet([this](const std::set<XcodeMenuAction>&) { saveEnabledXcodeMenuActions(); });

    // Written only when the value changed.
    compactIslandExpandDelay.onDidSet([this](const double& old) {
        // The delay is stored as assigned; its limits are applied when it is loaded. Assigning 5
        // stores 5, and the next load gives 2.0.
        if (differs(compactIslandExpandDelay.get(), old)) store().set(expandDelayKey, compactIslandExpandDelay.get());
    });
    compactIslandCollapseDelay.onDidSet([this](const double& old) {
        if (differs(compactIslandCollapseDelay.get(), old))
            store().set(collapseDelayKey, compactIslandCollapseDelay.get());
    });
    // Only the stored number is normalized; the property keeps what was assigned until the next
    // load.
    pageResumeDuration.onDidSet([this](const double& old) {
        if (differs(pageResumeDuration.get(), old))
            store().set(pageResumeDurationKey, normalizedPageResumeDuration(pageResumeDuration.get()));
    });
    compactDisplayLayout.onDidSet([this](const CompactDisplayLayout& old) {
        if (compactDisplayLayout.get() != old) compactDisplayLayout->save(store());
    });
    expandedPageArrangement.onDidSet([this](const ExpandedPageArrangement& old) {
        if (expandedPageArrangement.get() != old) store().set(pageArrangementKey, rawValue(expandedPageArrangement.get()));
    });
    // The name and the Boolean are written together, but the other dock's placement is not touched
    // here. The rule that both are at home or neither is applies when loadDockPlacements next
    // runs.
    actionsDockPlacement.onDidSet([this](const ActionsDockPlacement& old) {
        if (actionsDockPlacement.get() == old) return;
        store().set(actionsDockPlacementKey, rawValue(actionsDockPlacement.get()));
        store().set(actionsDockOnHomeKey, actionsDockPlacement.get() == ActionsDockPlacement::home);
    });
    recentAppsPlacement.onDidSet([this](const RecentAppsPlacement& old) {
        if (recentAppsPlacement.get() == old) return;
        store().set(recentAppsPlacementKey, rawValue(recentAppsPlacement.get()));
        store().set(recentAppsOnHomeKey, recentAppsPlacement.get() == RecentAppsPlacement::home);
    });
    // Corrects the live value as well as the stored one. Assigning 0.9 over 0.5 sets the property
    // to 0.72 and stores 0.72. If the corrective assignment runs this handler again, that pass
    // finds the value already normalized and assigns nothing, so it ends there.
    combinedMenuControlsFraction.onDidSet([this](const double& old) {
        const double normalized = normalizedFraction(combinedMenuControlsFraction.get());
        if (differs(normalized, combinedMenuControlsFraction.get())) combinedMenuControlsFraction = normalized;
        // Compares the normalized value with the old one: going from 0.72 to 0.9 ends at 0.72
        // again, so this pass has nothing to write.
        if (differs(normalized, old)) store().set(combinedMenuFractionKey, normalized);
    });
    // During a practice session the change stays in the model and the stored choice is left as it
    // was.
    glanceWidgetsStacked.onDidSet([this](const bool& old) {
        if (glanceWidgetsStacked.get() != old && !isPracticing())
            store().set(glanceWidgetsStackedKey, glanceWidgetsStacked.get());
    });
    // Normalizes the live order before deciding on a write. Assigning recents, nowPlaying turns it
    // into actions, recents, nowPlaying, and that full order is what gets stored. A repeated pass
    // stops because a normalized order is left unchanged.
    homeSectionOrder.onDidSet([this](const std::vector<IslandPageSection>& old) {
        const auto normalized = normalizedSectionOrder(homeSectionOrder.get());
        if (normalized != homeSectionOrder.get()) homeSectionOrder = normalized;
        if (normalized != old) store().set(homeSectionOrderKey, sectionNames(normalized));
    });
    shortcutWidgetNames.onDidSet([this](const std::vector<std::string>& old) {
        if (shortcutWidgetNames.get() == old) return;
        // Order and duplicates are stored as they stand in the list.
        PlistValue::Array names(shortcutWidgetNames->begin(), shortcutWidgetNames->end());
        store().set(shortcutWidgetNamesKey, std::move(names));
    });
    calendarCompactFace.onDidSet([this](const CalendarCompactFace& old) {
        // Uses the same two words that loadSettings compares with.
        if (calendarCompactFace.get() != old)
            store().set(calendarCompactFaceKey, calendarCompactFace.get() == CalendarCompactFace::month ? "month" : "day");
    });
    homeDockStackRow.onDidSet([this](const long long& old) {
        if (homeDockStackRow.get() != old) store().set(homeDockStackRowKey, homeDockStackRow.get());
    });
    homeRecentsStackRow.onDidSet([this](const long long& old) {
        if (homeRecentsStackRow.get() != old) store().set(homeRecentsStackRowKey, homeRecentsStackRow.get());
    });
    settingsTabOrder.onDidSet([this](const SettingsTabOrder& old) {
        if (settingsTabOrder.get() != old) saveSettingsTabOrder(store(), settingsTabOrder.get());
    });
    // As with the page resume duration, the stored value is normalized and the property is not.
    islandScale.onDidSet([this](const double& old) {
        if (differs(islandScale.get(), old)) store().set(islandScaleKey, normalizedIslandScale(islandScale.get()));
    });
}

// Writes the enabled actions in the order of allXcodeMenuActions, so the same set always produces
// the same list.
void IslandViewModel::saveEnabledXcodeMenuActions() {
    // An empty set means all actions, in the property as well as in the store. If this assignment
    // runs the handler, the nested save finds a filled set and only writes it.
    if (enabledXcodeMenuActions->empty()) enabledXcodeMenuActions = allXcodeMenuActions();
    PlistValue::Array names;
    for (auto action : allXcodeMenuActions())  // the set's order is the fixed one
        if (enabledXcodeMenuActions->contains(action)) names.emplace_back(std::string(toRaw(action)));
    store().set(xcodeMenuActionsKey, std::move(names));
}

// Shows the application in the Dock with the regular policy and keeps it out with accessory.
void IslandViewModel::applyDockIconPolicy() {
    // Must precede the use of current below. Without installed platform services the setting is
    // still stored, but nothing is applied.
    if (!platform::Services::isInstalled()) return;
    auto& workspace = *platform::Services::current().workspace;
    const auto wanted = showsDockIcon.get() ? platform::ActivationPolicy::regular : platform::ActivationPolicy::accessory;
    // The policy is set only when it differs, so repeated calls leave the application undisturbed.
    if (workspace.activationPolicy() != wanted) workspace.setActivationPolicy(wanted);
}

// installSettingsHandlers adds no handler for the icon style, so assigning it is not enough to
// store it through there; this writes the property's current value.
void IslandViewModel::storeActionIconStyle() { store().set(actionIconStyleKey, rawValue(actionIconStyle.get())); }

void IslandViewModel::setSettingsTabOrder(SettingsTabOrder order) { settingsTabOrder = std::move(order); }

// Moves the tab in a copy and assigns only if the order really changed, so dropping a tab where it
// was notifies nobody.
void IslandViewModel::reorderSettingsTabs(SettingsSection section, int index, int screenCount) {
    auto order = settingsTabOrder.get();
    order.move(section, index, screenCount);
    if (order != settingsTabOrder.get()) settingsTabOrder = std::move(order);
}

void IslandViewModel::saveSurfacePreferences(const IslandSurfacePreferences& preferences) {
    preferences.save(store());
}

// The new preferences are published at once; only the write may wait. A run of debounced changes,
// each less than 0.3 after the last, ends in one write holding the final values. An immediate
// change replaces a waiting write, and nothing is lost because each write contains the full
// preferences, including the earlier changes.
void IslandViewModel::updateSurfacePreferences(IslandSurfacePreferences preferences, bool debounced) {
    // Equal preferences return before the cancel below, so a write that is already waiting stays
    // scheduled, even if this call asked for an immediate one.
    if (preferences == surfacePreferences.get()) return;
    surfacePreferences = preferences;
    // Both the timer and its work are dropped before anything new is saved. Otherwise an older
    // waiting write could run later and put old values over the new ones.
    m_surfacePreferencesSave.cancel();
    surfacePreferencesSaveWork.reset();
    if (!debounced) {
        saveSurfacePreferences(preferences);
        return;
    }
    // The work keeps its own copy of the preferences and is stored apart from the timer, so it can
    // also be performed before the timer fires. Whoever performs it must empty the optional, as
    // the timer does with exchange, or it would be written twice.
    surfacePreferencesSaveWork = [preferences] { saveSurfacePreferences(preferences); };
    m_surfacePreferencesSave = MainQueue::shared().after(surfaceSaveDelay, [this] {
        // Termination may have performed it already.
        if (auto work = std::exchange(surfacePreferencesSaveWork, std::nullopt)) (*work)();
    });
}

namespace {
// Applies a change to the settings of one mode in a copy and returns the whole preferences. The
// other mode's settings stay as they were, and nothing is published or stored until the caller
// passes the result on.
template <class Change> IslandSurfacePreferences changedSurface(const IslandSurfacePreferences& current, bool isDark,
                                                                Change change) {
    auto preferences = current;
    auto settings = preferences.settingsForMode(isDark);
    change(settings);
    preferences.updateSettings(settings, isDark);
    return preferences;
}
}

// Edits the mode in effect now: with a dark appearance only the dark opacity changes. This is the
// debounced setter; the three switches below write at once.
void IslandViewModel::setBackgroundOpacity(double opacity) {
    updateSurfacePreferences(changedSurface(surfacePreferences, prefersDarkAppearance(),
                                            [&](IslandSurfaceSettings& s) { s.backgroundOpacity = opacity; }),
                             true);
}

void IslandViewModel::setAdaptiveOpacityEnabled(bool enabled) {
    updateSurfacePreferences(changedSurface(surfacePreferences, prefersDarkAppearance(),
                                            [&](IslandSurfaceSettings& s) { s.adaptiveOpacityEnabled = enabled; }),
                             false);
}

void IslandViewModel::setGlassEffectEnabled(bool enabled) {
    updateSurfacePreferences(changedSurface(surfacePreferences, prefersDarkAppearance(),
                                            [&](IslandSurfaceSettings& s) { s.glassEffectEnabled = enabled; }),
                             false);
}

void IslandViewModel::setUsesNativeGlass(bool enabled) {
    updateSurfacePreferences(changedSurface(surfacePreferences, prefersDarkAppearance(),
                                            [&](IslandSurfaceSettings& s) { s.usesNativeGlass = enabled; }),
                             false);
}

// Looks up the mode each time, so the answer can change with the appearance although no surface
// setting was touched.
bool IslandViewModel::usesNativeGlass() const {
    return surfacePreferences->settingsForMode(prefersDarkAppearance()).usesNativeGlass;
}

}

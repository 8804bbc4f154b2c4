/*
 * Checks how an IslandViewModel takes its settings from UserDefaults when it is constructed, and
 * what it writes back when its properties are assigned. The two table tests empty the shared store
 * for each row, build a new model and compare properties or stored values. The store belongs to
 * the process, not to a model, so its content has to be in place before the model is constructed
 * and stays behind when the model is gone. Delayed saves are driven by moving a virtual run loop
 * forward, so no test waits in real time.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;
using Section = IslandPageSection;
// NaN never compares equal, not even to itself, so a row that expects it cannot be checked with
// EXPECT_EQ and takes its own branch in the write test.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Used as an assigned value that is a number but has no nearest valid fraction to clamp to; the
// expected result is the default, not the upper limit.
constexpr double inf = std::numeric_limits<double>::infinity();

// One store for the whole process: what one model writes, the next model reads. Some tests use
// this to stand for a relaunch.
UserDefaults& store() { return UserDefaults::standard(); }

// Leaves the store with the given entries in place of what earlier rows or tests wrote. Call it
// before constructing a model, because a model reads its settings during construction and a key
// left over from another row would be loaded as if it belonged to this one.
void resetStore(const PlistValue::Dictionary& stored) {
    for (const auto& [key, value] : store().dictionaryRepresentation()) store().removeObject(key);
    // Runs after the removal, otherwise the new entries would be removed as well. With an empty
    // dictionary this adds nothing, which is how the rows for defaults get their store.
    for (const auto& [key, value] : stored) store().set(key, value);
}

// Builds the stored form of a list of strings. It serves both as input in the store and as the
// expected written value, and since arrays compare element by element, the order of the names
// counts.
PlistValue names(std::initializer_list<const char*> list) {
    PlistValue::Array out;
    for (const char* n : list) out.emplace_back(n);
    return out;
}

// GoogleTest constructs a new fixture for each test, so the virtual clock and the simulated
// machine start afresh each time. The defaults store is not part of the fixture and carries over.
struct Settings : ::testing::Test {
    VirtualRunLoop loop;
    // Declared after the loop it is built with: members are constructed in this order and
    // destroyed in reverse, so the loop outlives the machine.
    platform::sim::SimMachine sim { loop };
};

// One row of the loading test: what the store holds before launch and what the model must then
// show. Keys a row leaves out are absent, so a row can also test a fallback between two keys.
struct LoadCase {
    // Shown through SCOPED_TRACE when a check fails, as the rows share one loop and the line
    // number alone would not tell which store was loaded.
    const char* name;
    PlistValue::Dictionary stored;
    // Takes the model as const, so a check can only read and cannot cause a write.
    std::function<void(const Model&)> check;
};

// Covers reading only. Three outcomes have to be kept apart: a number out of range is moved to the
// nearest limit, a value of the wrong type gives the default, and a missing key may take its value
// from an older key.
TEST_F(Settings, EachSettingLoadsWithItsClampsFallbacksAndOlderKeys) {
    const LoadCase cases[] = {
        { "nothing stored: the defaults", {}, [](const Model& m) {
              // Enabled is also the result when the older pill flag has the wrong type. A flag of
              // false gives off, and it is consulted both when the mode key is missing and when it
              // holds an unknown name such as "glow"; a valid name such as "clear" wins over it.
              EXPECT_EQ(m.compactIslandMode.get(), Model::CompactIslandMode::enabled);
              EXPECT_TRUE(m.compactIslandExpandsOnHover.get());
              // Compared exactly, without a tolerance, because a default is expected to be the
              // very value of the literal and not the result of arithmetic.
              EXPECT_EQ(m.compactIslandExpandDelay.get(), 0.2);
              EXPECT_EQ(m.compactIslandCollapseDelay.get(), 0.8);
              EXPECT_FALSE(m.compactAfterWindowSelection.get());
              // The rows below shape a stored duration: 45.5 becomes 46, 200 becomes 120, and -3
              // and 0.4 both become 0. The older Boolean key counts only while the new key is
              // missing: true gives 0, false gives 120. A new key of the wrong type gives 30 even
              // beside an older true, so there the presence of the key decides, not its validity.
              EXPECT_EQ(m.pageResumeDuration.get(), 30);
              EXPECT_FALSE(m.clockShowsSeconds.get());
              EXPECT_EQ(m.crownReadoutMode.get(), CrownReadoutMode::automatic);
              EXPECT_TRUE(m.showsRecentAppsDock.get());
              EXPECT_FALSE(m.showsDockIcon.get());
              EXPECT_TRUE(m.showsRunningAppOutline.get());
              EXPECT_EQ(m.batteryPercentagePlacement.get(), IslandBatteryPercentagePlacement::inside);
              // The extra parentheses keep the preprocessor from splitting the braced value at its
              // comma into two macro arguments.
              EXPECT_EQ(m.compactDisplayLayout.get(), (CompactDisplayLayout { EarSlot::time, EarSlot::battery }));
              EXPECT_EQ(m.expandedPageArrangement.get(), Model::ExpandedPageArrangement::actionsAppsHome);
              // The accepted range is 0.28 to 0.72. Stored values of 0.1 and 0.9 end at those
              // limits, while the text "0.4" is not parsed and gives 0.5.
              EXPECT_EQ(m.combinedMenuControlsFraction.get(), 0.5);
              EXPECT_TRUE(m.glanceWidgetsStacked.get());
              EXPECT_EQ(m.homeSectionOrder.get(), Model::defaultHomeSectionOrder());
              EXPECT_TRUE(m.shortcutWidgetNames->empty());
              EXPECT_EQ(m.calendarCompactFace.get(), CalendarCompactFace::day);
              EXPECT_EQ(m.homeDockStackRow.get(), 0);
              // A stored 1.07 also ends here, since it goes to the nearest step, and 2 ends at the
              // upper limit of 1.25. The text "1.2" gives this default although the number in it
              // would be in range.
              EXPECT_EQ(m.islandScale.get(), 1.05);
              EXPECT_EQ(m.appearancePreference.get(), Model::AppearancePreference::system);
              EXPECT_EQ(m.actionIconStyle.get(), ActionIconStyle::current);
              // The full set is the default and also the result when a stored list holds no known
              // name, so an unreadable list does not leave the menu without actions.
              EXPECT_EQ(m.enabledXcodeMenuActions.get(), Model::allXcodeMenuActions());
              EXPECT_EQ(m.settingsTabOrder->sections, defaultSettingsTabOrder());
              EXPECT_FALSE(m.messagesIntegrationEnabled.get());
              EXPECT_TRUE(m.accessoryCardsEnabled.get());
              EXPECT_TRUE(m.notificationIntegrationEnabled.get());
              EXPECT_TRUE(m.callsIntegrationEnabled.get());
              EXPECT_TRUE(m.callVideoEnabled.get());
              // Only the number of pages is pinned here, not what they contain.
              EXPECT_EQ(m.glanceLayout->pages.size(), 2u);
              EXPECT_EQ(m.surfacePreferences.get(), IslandSurfacePreferences {});
          } },
        { "delays above, below and of another type",
          { { "tarnwick.compactIslandExpandDelay.v1", 5.0 }, { "tarnwick.compactIslandCollapseDelay.v1", -1.0 } },
          [](const Model& m) {
              // The two delays have different upper limits: a stored 5.0 stops at 2 here, while
              // the collapse delay goes up to 3, as the row storing 9 shows. Both have 0 as the
              // lower limit.
              EXPECT_EQ(m.compactIslandExpandDelay.get(), 2);
              EXPECT_EQ(m.compactIslandCollapseDelay.get(), 0);
          } },
        { "a delay stored as text or NaN gives the default",
          { { "tarnwick.compactIslandExpandDelay.v1", "1" }, { "tarnwick.compactIslandCollapseDelay.v1", nan } },
          [](const Model& m) {
              // The text "1" would be in range if it were parsed, so getting 0.2 shows that only a
              // real number is accepted.
              EXPECT_EQ(m.compactIslandExpandDelay.get(), 0.2);
              // NaN has the right type but no place in the range. It is replaced by the default
              // before clamping could pass it through.
              EXPECT_EQ(m.compactIslandCollapseDelay.get(), 0.8);
          } },
        { "a collapse delay above 3", { { "tarnwick.compactIslandCollapseDelay.v1", 9 } },
          [](const Model& m) { EXPECT_EQ(m.compactIslandCollapseDelay.get(), 3); } },
        { "page resume 45.5 rounds up", { { "tarnwick.pageResumeDuration.v1", 45.5 } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 46); } },
        { "page resume 200 caps", { { "tarnwick.pageResumeDuration.v1", 200 } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 120); } },
        { "page resume -3 and 0.4 give 0", { { "tarnwick.pageResumeDuration.v1", -3.0 } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 0); } },
        { "page resume 0.4", { { "tarnwick.pageResumeDuration.v1", 0.4 } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 0); } },
        { "page resume stored as a Boolean, beside the older key",
          { { "tarnwick.pageResumeDuration.v1", true }, { "tarnwick.returnsToDefaultPageOnReopen.v1", true } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 30); } },
        { "page resume from the older key: true", { { "tarnwick.returnsToDefaultPageOnReopen.v1", true } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 0); } },
        { "page resume from the older key: false", { { "tarnwick.returnsToDefaultPageOnReopen.v1", false } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 120); } },
        { "page resume from an older key of another type", { { "tarnwick.returnsToDefaultPageOnReopen.v1", "YES" } },
          [](const Model& m) { EXPECT_EQ(m.pageResumeDuration.get(), 30); } },
        { "compact mode from the older pill flag", { { "tarnwick.alwaysShowCompactPill.v1", false } },
          [](const Model& m) { EXPECT_EQ(m.compactIslandMode.get(), Model::CompactIslandMode::off); } },
        { "an unknown compact mode falls back to the pill flag",
          { { "tarnwick.compactIslandMode.v1", "glow" }, { "tarnwick.alwaysShowCompactPill.v1", false } },
          [](const Model& m) { EXPECT_EQ(m.compactIslandMode.get(), Model::CompactIslandMode::off); } },
        { "a pill flag of another type gives enabled", { { "tarnwick.alwaysShowCompactPill.v1", "NO" } },
          [](const Model& m) { EXPECT_EQ(m.compactIslandMode.get(), Model::CompactIslandMode::enabled); } },
        { "a valid compact mode wins over the pill flag",
          { { "tarnwick.compactIslandMode.v1", "clear" }, { "tarnwick.alwaysShowCompactPill.v1", false } },
          [](const Model& m) { EXPECT_EQ(m.compactIslandMode.get(), Model::CompactIslandMode::clear); } },
        { "Booleans of another type give their defaults",
          { { "tarnwick.compactIslandExpandsOnHover.v1", "no" }, { "tarnwick.showsDockIcon.v1", "yes" },
            { "tarnwick.compactAfterWindowSelection.v1", 1 }, { "tarnwick.showsRecentAppsDock.v1", false } },
          [](const Model& m) {
              // The default is true, so the text "no" would be noticed if it were converted. The
              // same goes for "yes" in the next check, where the default is false.
              EXPECT_TRUE(m.compactIslandExpandsOnHover.get());
              EXPECT_FALSE(m.showsDockIcon.get());
              EXPECT_TRUE(m.compactAfterWindowSelection.get()) << "a stored 1 is a Boolean";
              // The one value in this row that has the right type and differs from its default,
              // which shows that the other keys do not spoil the reading of a valid one.
              EXPECT_FALSE(m.showsRecentAppsDock.get());
          } },
        { "clock seconds read as the key's Boolean value", { { "tarnwick.clockShowsSeconds.v1", "YES" } },
          [](const Model& m) {
              // Unlike the switches in the row above, this key accepts the text "YES" as true; the
              // default is false, so the result can only come from the conversion.
              EXPECT_TRUE(m.clockShowsSeconds.get());
              EXPECT_TRUE(m.crownClockShowsSeconds.get()) << "the crown takes it over";
          } },
        { "the crown's own values win, wrong ones give the defaults",
          { { "tarnwick.clockShowsSeconds.v1", true }, { "tarnwick.crownClockShowsSeconds.v1", "x" },
            { "tarnwick.batteryPercentagePlacement.v1", "beside" },
            { "tarnwick.crownBatteryPercentagePlacement.v1", "under" }, { "tarnwick.crownReadoutMode.v1", "icons" } },
          [](const Model& m) {
              // The clock is stored as true, yet the crown does not take it over, because the
              // crown's own key exists. A present but unusable value leads to the crown's default
              // of false.
              EXPECT_FALSE(m.crownClockShowsSeconds.get());
              EXPECT_EQ(m.batteryPercentagePlacement.get(), IslandBatteryPercentagePlacement::beside);
              // The same rule for an unknown name: "under" gives inside, not the beside stored
              // under the older key.
              EXPECT_EQ(m.crownBatteryPercentagePlacement.get(), IslandBatteryPercentagePlacement::inside);
              EXPECT_EQ(m.crownReadoutMode.get(), CrownReadoutMode::icons);
          } },
        { "the crown's battery placement follows the older key when missing",
          { { "tarnwick.batteryPercentagePlacement.v1", "beside" }, { "tarnwick.crownReadoutMode.v1", "loud" } },
          [](const Model& m) {
              // Here the crown's key is missing altogether, and only then does the older value
              // carry over.
              EXPECT_EQ(m.crownBatteryPercentagePlacement.get(), IslandBatteryPercentagePlacement::beside);
              EXPECT_EQ(m.crownReadoutMode.get(), CrownReadoutMode::automatic);
          } },
        { "battery placement of another type", { { "tarnwick.batteryPercentagePlacement.v1", 1 } },
          [](const Model& m) {
              EXPECT_EQ(m.batteryPercentagePlacement.get(), IslandBatteryPercentagePlacement::inside);
          } },
        { "combined fraction above and of another type", { { "tarnwick.combinedMenuControlsFraction.v1", 0.9 } },
          [](const Model& m) { EXPECT_EQ(m.combinedMenuControlsFraction.get(), 0.72); } },
        { "combined fraction below", { { "tarnwick.combinedMenuControlsFraction.v1", 0.1 } },
          [](const Model& m) { EXPECT_EQ(m.combinedMenuControlsFraction.get(), 0.28); } },
        { "combined fraction as text", { { "tarnwick.combinedMenuControlsFraction.v1", "0.4" } },
          [](const Model& m) { EXPECT_EQ(m.combinedMenuControlsFraction.get(), 0.5); } },
        { "lists, faces and rows",
          { { "tarnwick.shortcutWidgetNames.v1", names({ "Focus", "Lights" }) },
            { "tarnwick.calendarCompactFace.v1", "month" }, { "tarnwick.homeDockStackRow.v1", -4 },
            { "tarnwick.homeRecentsStackRow.v1", 2.7 }, { "tarnwick.glanceWidgetsStacked.v1", false } },
          [](const Model& m) {
              // The order of the stored list is kept.
              EXPECT_EQ(m.shortcutWidgetNames.get(), (std::vector<std::string> { "Focus", "Lights" }));
              EXPECT_EQ(m.calendarCompactFace.get(), CalendarCompactFace::month);
              EXPECT_EQ(m.homeDockStackRow.get(), -4) << "not clamped";
              // The fraction is cut off, so 2.7 gives row 2; the page resume duration, by
              // contrast, rounds 45.5 up to 46.
              EXPECT_EQ(m.homeRecentsStackRow.get(), 2);
              EXPECT_FALSE(m.glanceWidgetsStacked.get());
          } },
        { "a list holding a number, an unknown face",
          { { "tarnwick.shortcutWidgetNames.v1", PlistValue::Array { "a", 1 } },
            { "tarnwick.calendarCompactFace.v1", "week" } },
          [](const Model& m) {
              // One element of the wrong type discards the whole list: "a" is not kept either.
              // Lists of known names, such as the Xcode actions, drop only the entries they do not
              // recognise.
              EXPECT_TRUE(m.shortcutWidgetNames->empty());
              EXPECT_EQ(m.calendarCompactFace.get(), CalendarCompactFace::day);
          } },
        { "island scale 1.07 and a text", { { "tarnwick.islandScale.v1", 1.07 } },
          [](const Model& m) { EXPECT_EQ(m.islandScale.get(), 1.05); } },
        { "island scale 2", { { "tarnwick.islandScale.v1", 2 } },
          [](const Model& m) { EXPECT_EQ(m.islandScale.get(), 1.25); } },
        { "island scale as text", { { "tarnwick.islandScale.v1", "1.2" } },
          [](const Model& m) { EXPECT_EQ(m.islandScale.get(), 1.05); } },
        { "appearance, icon style, arrangement",
          { { "tarnwick.appearance.v1", "dark" }, { "tarnwick.actionIconStyleExperiment.v1", "quietAccent" },
            { "tarnwick.pageArrangement.v1", "homeAppsActions" } },
          [](const Model& m) {
              EXPECT_EQ(m.appearancePreference.get(), Model::AppearancePreference::dark);
              // The name is matched exactly as spelled in the store, so changing the spelling
              // would turn an existing choice into the default.
              EXPECT_EQ(m.actionIconStyle.get(), ActionIconStyle::quietAccent);
              EXPECT_EQ(m.expandedPageArrangement.get(), Model::ExpandedPageArrangement::homeAppsActions);
          } },
        { "unknown appearance, icon style and arrangement",
          { { "tarnwick.appearance.v1", "purple" }, { "tarnwick.actionIconStyleExperiment.v1", 3 },
            { "tarnwick.pageArrangement.v1", "sideways" } },
          [](const Model& m) {
              EXPECT_EQ(m.appearancePreference.get(), Model::AppearancePreference::system);
              // The stored number 3 is not taken as an index into the styles; a value that is not
              // text gives the default.
              EXPECT_EQ(m.actionIconStyle.get(), ActionIconStyle::current);
              EXPECT_EQ(m.expandedPageArrangement.get(), Model::ExpandedPageArrangement::actionsAppsHome);
          } },
        { "Xcode actions: unknown names skipped", { { "tarnwick.xcodeMenuActions.v1", names({ "build", "open", "zap" }) } },
          [](const Model& m) {
              // "zap" is dropped and the other two remain. The comparison is between sets, so the
              // stored order of build before open has no effect.
              EXPECT_EQ(m.enabledXcodeMenuActions.get(),
                        (std::set { Model::XcodeMenuAction::open, Model::XcodeMenuAction::build }));
          } },
        { "Xcode actions: none known gives all", { { "tarnwick.xcodeMenuActions.v1", names({ "zap" }) } },
          [](const Model& m) { EXPECT_EQ(m.enabledXcodeMenuActions.get(), Model::allXcodeMenuActions()); } },
        { "settings tabs: unknown, repeated and layout names skipped, the rest in default order",
          { { "tarnwick.settingsTabOrder.v1", names({ "shortcuts", "bogus", "layout", "shortcuts", "general" }) } },
          [](const Model& m) {
              // Of the five stored names, bogus, layout and the second shortcuts are dropped,
              // which leaves shortcuts and general. The four tabs not mentioned follow in default
              // order, so the result has six entries and a tab missing from an older stored list
              // still appears.
              EXPECT_EQ(m.settingsTabOrder->sections,
                        (std::vector { SettingsSection::shortcuts, SettingsSection::general, SettingsSection::behavior,
                                       SettingsSection::communications, SettingsSection::displays,
                                       SettingsSection::companion }));
          } },
        { "integration switches",
          { { "tarnwick.messagesIntegration.v1", "YES" }, { "tarnwick.accessoryCards.v1", false },
            { "tarnwick.notificationsIntegration.v1", "no" }, { "tarnwick.callsIntegration.v1", false },
            { "tarnwick.callVideo.v1", 0 } },
          [](const Model& m) {
              // This switch accepts the text "YES", with a default of false. The notification
              // switch two lines down ignores the text "no" and stays at its default of true, so
              // the two keys must not be read by the same rule.
              EXPECT_TRUE(m.messagesIntegrationEnabled.get());
              EXPECT_FALSE(m.accessoryCardsEnabled.get());
              EXPECT_TRUE(m.notificationIntegrationEnabled.get());
              EXPECT_FALSE(m.callsIntegrationEnabled.get());
              // A stored 0 counts as false, just as a stored 1 counts as true for the
              // compact-after-selection switch.
              EXPECT_FALSE(m.callVideoEnabled.get());
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the model is constructed, as loading happens in the constructor.
        resetStore(c.stored);
        // A new model for each row, destroyed at the end of the iteration before the next row
        // changes the store.
        const Model model;
        c.check(model);
    }
}

// Compares the entire store before and after, so a key that loading adds, removes or rewrites
// without being listed fails the test. The stored 5.0 for the expand delay must stay although the
// model uses 2, and the short section order must stay short: corrections made while loading remain
// in memory.
TEST_F(Settings, LoadingWritesOnlyTheMigratedCrownKeysAndThePlacements) {
    resetStore({ { "tarnwick.clockShowsSeconds.v1", true }, { "tarnwick.compactIslandExpandDelay.v1", 5.0 },
                 { "tarnwick.homeSectionOrder.v1", names({ "recents", "widgets" }) },
                 { "tarnwick.xcodeMenuActions.v1", names({ "build", "open" }) } });
    // A copy taken after the reset and before the model exists; the lines below then add exactly
    // what construction may write.
    auto expected = store().dictionaryRepresentation();
    const Model model;
    // Copied from the clock's stored true. From this load on the crown has its own key and no
    // longer follows the clock.
    expected["tarnwick.crownClockShowsSeconds.v1"] = true;
    // No older battery placement is stored, so the default is what gets written.
    expected["tarnwick.crownBatteryPercentagePlacement.v1"] = "inside";
    expected["tarnwick.actionsDockPlacement.v1"] = "appsPage";
    expected["tarnwick.recentAppsPlacement.v1"] = "actionsPage";
    // Each placement is accompanied by a Boolean that tells whether it is the home page. Neither
    // default placement is, so both are false.
    expected["tarnwick.actionsDockOnHome.v1"] = false;
    expected["tarnwick.recentAppsOnHome.v1"] = false;
    EXPECT_EQ(store().dictionaryRepresentation(), expected);
}

// Whether assigning the value the property already holds writes its key.
struct WriteCase {
    // The row removes this key just before assigning the same value, so finding it afterwards
    // proves that the assignment wrote it.
    const char* key;
    // True: an assignment writes the key even if the value is unchanged. False: the key is written
    // only when the value differs from the one held.
    bool everyAssignment;
    // Has to assign the value a model holds after loading from an empty store. If a default
    // changes, this must change with it, or the assignment becomes a real change and the rows
    // marked false fail.
    std::function<void(Model&)> assignSame;
    // Has to differ from the default, since the keys marked false are not written otherwise.
    std::function<void(Model&)> assignOther;
    PlistValue written;  // what the other value writes
};

// Each row makes two assignments on a new model: first the value already held, to see whether the
// key is written at all, then a different one, to see in which form it is stored.
TEST_F(Settings, EveryAssignmentAgainstWhenChanged) {
    using M = Model;
    // The stored form is not always what was assigned. A resume duration of 200 is stored as 120,
    // a fraction of 0.9 as 0.72 and a scale of 1.13 as 1.15, and a section order without actions
    // gets it in front. The two delays are stored unchanged, even 5 and NaN, and a short tab order
    // is not filled up.
    const WriteCase cases[] = {
        { "tarnwick.compactIslandMode.v1", true, [](M& m) { m.compactIslandMode = M::CompactIslandMode::enabled; },
          [](M& m) { m.compactIslandMode = M::CompactIslandMode::dark; }, "dark" },
        { "tarnwick.compactIslandExpandsOnHover.v1", true, [](M& m) { m.compactIslandExpandsOnHover = true; },
          [](M& m) { m.compactIslandExpandsOnHover = false; }, false },
        { "tarnwick.compactIslandExpandDelay.v1", false, [](M& m) { m.compactIslandExpandDelay = 0.2; },
          [](M& m) { m.compactIslandExpandDelay = 5; }, 5.0 },
        { "tarnwick.compactIslandCollapseDelay.v1", false, [](M& m) { m.compactIslandCollapseDelay = 0.8; },
          [](M& m) { m.compactIslandCollapseDelay = nan; }, nan },
        { "tarnwick.compactAfterWindowSelection.v1", true, [](M& m) { m.compactAfterWindowSelection = false; },
          [](M& m) { m.compactAfterWindowSelection = true; }, true },
        { "tarnwick.pageResumeDuration.v1", false, [](M& m) { m.pageResumeDuration = 30; },
          [](M& m) { m.pageResumeDuration = 200; }, 120.0 },
        { "tarnwick.clockShowsSeconds.v1", true, [](M& m) { m.clockShowsSeconds = false; },
          [](M& m) { m.clockShowsSeconds = true; }, true },
        { "tarnwick.crownClockShowsSeconds.v1", true, [](M& m) { m.crownClockShowsSeconds = false; },
          [](M& m) { m.crownClockShowsSeconds = true; }, true },
        { "tarnwick.crownReadoutMode.v1", true, [](M& m) { m.crownReadoutMode = CrownReadoutMode::automatic; },
          [](M& m) { m.crownReadoutMode = CrownReadoutMode::text; }, "text" },
        { "tarnwick.showsRecentAppsDock.v1", true, [](M& m) { m.showsRecentAppsDock = true; },
          [](M& m) { m.showsRecentAppsDock = false; }, false },
        { "tarnwick.showsDockIcon.v1", true, [](M& m) { m.showsDockIcon = false; },
          [](M& m) { m.showsDockIcon = true; }, true },
        { "tarnwick.showsRunningAppOutline.v1", true, [](M& m) { m.showsRunningAppOutline = true; },
          [](M& m) { m.showsRunningAppOutline = false; }, false },
        { "tarnwick.batteryPercentagePlacement.v1", true,
          [](M& m) { m.batteryPercentagePlacement = IslandBatteryPercentagePlacement::inside; },
          [](M& m) { m.batteryPercentagePlacement = IslandBatteryPercentagePlacement::beside; }, "beside" },
        { "tarnwick.crownBatteryPercentagePlacement.v1", true,
          [](M& m) { m.crownBatteryPercentagePlacement = IslandBatteryPercentagePlacement::inside; },
          [](M& m) { m.crownBatteryPercentagePlacement = IslandBatteryPercentagePlacement::beside; }, "beside" },
        { "tarnwick.compactDisplayLayout.v1", false, [](M& m) { m.compactDisplayLayout = CompactDisplayLayout {}; },
          [](M& m) { m.compactDisplayLayout = CompactDisplayLayout { EarSlot::date, EarSlot::none }; },
          PlistValue::Dictionary { { "left", "date" }, { "right", "none" } } },
        { "tarnwick.pageArrangement.v1", false,
          [](M& m) { m.expandedPageArrangement = M::ExpandedPageArrangement::actionsAppsHome; },
          [](M& m) { m.expandedPageArrangement = M::ExpandedPageArrangement::appsHomeActions; }, "appsHomeActions" },
        { "tarnwick.actionsDockPlacement.v1", false,
          [](M& m) { m.actionsDockPlacement = M::ActionsDockPlacement::appsPage; },
          [](M& m) { m.actionsDockPlacement = M::ActionsDockPlacement::ownPage; }, "ownPage" },
        { "tarnwick.recentAppsPlacement.v1", false,
          [](M& m) { m.recentAppsPlacement = M::RecentAppsPlacement::actionsPage; },
          [](M& m) { m.recentAppsPlacement = M::RecentAppsPlacement::home; }, "home" },
        { "tarnwick.combinedMenuControlsFraction.v1", false, [](M& m) { m.combinedMenuControlsFraction = 0.5; },
          [](M& m) { m.combinedMenuControlsFraction = 0.9; }, 0.72 },
        { "tarnwick.glanceWidgetsStacked.v1", false, [](M& m) { m.glanceWidgetsStacked = true; },
          [](M& m) { m.glanceWidgetsStacked = false; }, false },
        { "tarnwick.homeSectionOrder.v1", false, [](M& m) { m.homeSectionOrder = M::defaultHomeSectionOrder(); },
          [](M& m) { m.homeSectionOrder = std::vector { Section::recents, Section::nowPlaying }; },
          names({ "actions", "recents", "nowPlaying" }) },
        { "tarnwick.shortcutWidgetNames.v1", false, [](M& m) { m.shortcutWidgetNames = std::vector<std::string> {}; },
          [](M& m) { m.shortcutWidgetNames = std::vector<std::string> { "Focus" }; }, names({ "Focus" }) },
        { "tarnwick.calendarCompactFace.v1", false, [](M& m) { m.calendarCompactFace = CalendarCompactFace::day; },
          [](M& m) { m.calendarCompactFace = CalendarCompactFace::month; }, "month" },
        { "tarnwick.homeDockStackRow.v1", false, [](M& m) { m.homeDockStackRow = 0; },
          [](M& m) { m.homeDockStackRow = 3; }, 3 },
        { "tarnwick.homeRecentsStackRow.v1", false, [](M& m) { m.homeRecentsStackRow = 0; },
          [](M& m) { m.homeRecentsStackRow = -1; }, -1 },
        { "tarnwick.settingsTabOrder.v1", false, [](M& m) { m.setSettingsTabOrder({ defaultSettingsTabOrder() }); },
          [](M& m) { m.setSettingsTabOrder({ { SettingsSection::general } }); }, names({ "general" }) },
        { "tarnwick.islandScale.v1", false, [](M& m) { m.islandScale = 1.05; }, [](M& m) { m.islandScale = 1.13; },
          1.15 },
        { "tarnwick.appearance.v1", true, [](M& m) { m.appearancePreference = M::AppearancePreference::system; },
          [](M& m) { m.appearancePreference = M::AppearancePreference::light; }, "light" },
        { "tarnwick.xcodeMenuActions.v1", true, [](M& m) { m.enabledXcodeMenuActions = M::allXcodeMenuActions(); },
          [](M& m) {
              // Given as build, open but stored as open, build: a set does not remember the order
              // in which its elements were listed.
              m.enabledXcodeMenuActions = std::set { M::XcodeMenuAction::build, M::XcodeMenuAction::open };
          },
          names({ "open", "build" }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        resetStore({});
        Model model;
        // Needed after construction, not only before: loading itself writes the crown keys and the
        // placements, and a key from that write would be mistaken for one written by the
        // assignment.
        store().removeObject(c.key);
        c.assignSame(model);
        EXPECT_EQ(store().object(c.key).has_value(), c.everyAssignment);
        c.assignOther(model);
        const auto written = store().object(c.key);
        // ASSERT rather than EXPECT, because the lines below dereference the value. A failure ends
        // the whole test, so the rows after it do not run.
        ASSERT_TRUE(written);
        // The pointer is null for rows that expect something other than a real number, and these
        // go on to the plain comparison. Only an expected NaN takes this branch.
        if (const double* d = c.written.real(); d && std::isnan(*d)) {
            // Checks first that the stored value is a real number at all, so that a value of
            // another type fails the check instead of dereferencing null.
            EXPECT_TRUE(written->real() && std::isnan(*written->real()));
        } else {
            EXPECT_EQ(*written, c.written);
        }
    }
}

// One model is used throughout, so the steps build on each other: whether a write happens can
// depend on the value left by the step before. Keep that in mind when moving or inserting a step.
TEST_F(Settings, WritesThatNormaliseOrCarryAnOlderKey) {
    Model model;
    model.compactIslandMode = Model::CompactIslandMode::off;
    // The older Boolean is kept in step with the mode: false for off, true for dark. Loading falls
    // back to this flag when the mode itself cannot be read.
    EXPECT_EQ(store().object("tarnwick.alwaysShowCompactPill.v1"), PlistValue(false));
    model.compactIslandMode = Model::CompactIslandMode::dark;
    EXPECT_EQ(store().object("tarnwick.alwaysShowCompactPill.v1"), PlistValue(true));

    // The fraction is set again to its normalised value; infinity returns to 0.5, which was stored last time.
    model.combinedMenuControlsFraction = 0.9;
    EXPECT_EQ(model.combinedMenuControlsFraction.get(), 0.72);
    // Makes 0.5 the value last stored, so that the later return to 0.5 is no change.
    model.combinedMenuControlsFraction = 0.5;
    // With the key gone, a write caused by the next assignment would show.
    store().removeObject("tarnwick.combinedMenuControlsFraction.v1");
    model.combinedMenuControlsFraction = inf;
    EXPECT_EQ(model.combinedMenuControlsFraction.get(), 0.5);
    EXPECT_FALSE(store().object("tarnwick.combinedMenuControlsFraction.v1"));

    // The island scale is stored normalised while the property keeps what was assigned.
    for (const auto& [assigned, stored] : { std::pair { 1.13, 1.15 }, { 0.5, 0.75 }, { 2.0, 1.25 }, { 0.0, 1.05 } }) {
        // 1.13 goes to the nearest step, 1.15; 0.5 and 2.0 stop at the limits 0.75 and 1.25. Zero
        // is not treated as too small, which would give 0.75, but gives the default of 1.05.
        model.islandScale = assigned;
        EXPECT_EQ(model.islandScale.get(), assigned);
        // Compared exactly, so the rounding has to yield the same double as the literal, not
        // merely one close to it.
        EXPECT_EQ(store().doubleForKey("tarnwick.islandScale.v1"), stored) << assigned;
    }

    // The duration is normalised when written, by the rules used for loading: NaN gives 30, 45.5
    // gives 46 and -2 gives 0. The delays differ in this, as they store what they are given.
    model.pageResumeDuration = nan;
    EXPECT_EQ(store().doubleForKey("tarnwick.pageResumeDuration.v1"), 30);
    model.pageResumeDuration = 45.5;
    EXPECT_EQ(store().doubleForKey("tarnwick.pageResumeDuration.v1"), 46);
    model.pageResumeDuration = -2;
    EXPECT_EQ(store().doubleForKey("tarnwick.pageResumeDuration.v1"), 0);

    model.enabledXcodeMenuActions = std::set<Model::XcodeMenuAction> {};
    // An empty set is replaced in the property itself, not only in the store, so code reading it
    // right after the assignment already sees all actions.
    EXPECT_EQ(model.enabledXcodeMenuActions.get(), Model::allXcodeMenuActions());
    EXPECT_EQ(store().object("tarnwick.xcodeMenuActions.v1"),
              names({ "open", "quit", "run", "build", "test", "stop", "upload" }));

    model.homeSectionOrder = std::vector { Section::recents, Section::nowPlaying };
    // The missing actions section is put in front, so two assigned sections become three, and the
    // property holds the corrected order.
    EXPECT_EQ(model.homeSectionOrder.get(), (std::vector { Section::actions, Section::recents, Section::nowPlaying }))
        << "widgets is not added back";

    model.actionsDockPlacement = Model::ActionsDockPlacement::home;
    // The flag that loading writes as false for the default placement changes to true once the
    // placement is home.
    EXPECT_EQ(store().object("tarnwick.actionsDockOnHome.v1"), PlistValue(true));

    // Assigned as given; the next launch clamps.
    model.compactIslandExpandDelay = 5;
    // Outside the range of 0 to 2, yet stored as it is.
    EXPECT_EQ(store().doubleForKey("tarnwick.compactIslandExpandDelay.v1"), 5);
    // The temporary model reads the same store as a new launch would, and there the 5 becomes 2.
    EXPECT_EQ(Model {}.compactIslandExpandDelay.get(), 2);
}

// While a practice session is set, changing the stacking affects the model but not the store, so
// what is tried out in practice does not become the user's setting.
TEST_F(Settings, APracticeSessionSuspendsTheStackingWrite) {
    Model model;
    model.practice = IslandPracticeSession {};
    model.glanceWidgetsStacked = false;
    EXPECT_FALSE(store().object("tarnwick.glanceWidgetsStacked.v1"));
    model.practice = std::nullopt;
    // The property still holds false from the practice, so true is a real change. That matters
    // because this key is written only on a change; assigning false again would store nothing.
    model.glanceWidgetsStacked = true;
    EXPECT_EQ(store().object("tarnwick.glanceWidgetsStacked.v1"), PlistValue(true));
}

// Assigning the property takes effect on the application at once: false makes it an accessory,
// which has no Dock icon, and true a regular application.
TEST_F(Settings, TheDockIconSettingAppliesTheActivationPolicy) {
    Model model;
    model.showsDockIcon = false;
    EXPECT_EQ(sim.workspace.activationPolicy(), platform::ActivationPolicy::accessory);
    model.showsDockIcon = true;
    EXPECT_EQ(sim.workspace.activationPolicy(), platform::ActivationPolicy::regular);
    // Repeats the value already held; this setting is written on every assignment, and the key
    // must still hold true.
    model.showsDockIcon = true;
    EXPECT_EQ(store().object("tarnwick.showsDockIcon.v1"), PlistValue(true));
}

// Changes that come in quick succession, as from a slider, are gathered into one delayed save. Ten
// steps of 0.02 seconds move the clock by 0.2 seconds in all, during which nothing may reach the
// store.
TEST_F(Settings, TenOpacityChangesWithinTheDelaySaveOnceWithTheLast) {
    Model model;
    for (int i = 1; i <= 10; ++i) {
        // Runs from 0.51 to 0.60, so a save of any but the last value would be recognised.
        model.setBackgroundOpacity(0.5 + i * 0.01);
        loop.advance(0.02);
    }
    EXPECT_FALSE(store().object(IslandSurfacePreferences::defaultsKey)) << "not yet saved";
    // The pending save is held by the model, which is what lets other code carry it out early.
    ASSERT_TRUE(model.surfacePreferencesSaveWork);
    loop.advance(0.3);
    // Emptied once the save has run, so a set value means that something is still unsaved.
    EXPECT_FALSE(model.surfacePreferencesSaveWork);
    // 0.5 plus 10 times 0.01 is computed in floating point, hence a comparison that allows for
    // rounding in the last digits.
    EXPECT_DOUBLE_EQ(IslandSurfacePreferences::load(store()).shared.backgroundOpacity, 0.6);
    // The opacity is also stored under a key of its own, which has to change together with the
    // full preferences.
    EXPECT_DOUBLE_EQ(store().doubleForKey("tarnwick.islandTint.v1"), 0.6);

    // Switches save at once, and a termination performs a pending save only once.
    model.setGlassEffectEnabled(false);
    EXPECT_FALSE(IslandSurfacePreferences::load(store()).shared.glassEffectEnabled);
    model.setBackgroundOpacity(0.7);
    // Takes the work out and leaves the model's member empty before running it, so the same save
    // cannot be taken a second time.
    if (auto work = std::exchange(model.surfacePreferencesSaveWork, std::nullopt)) (*work)();
    EXPECT_DOUBLE_EQ(store().doubleForKey("tarnwick.islandTint.v1"), 0.7);
    // A marker value: if the timer still saved after this, it would put 0.7 back, and the last
    // check would find it.
    store().set("tarnwick.islandTint.v1", 0.1);
    loop.advance(1);
    EXPECT_DOUBLE_EQ(store().doubleForKey("tarnwick.islandTint.v1"), 0.1);
}

// With separate modes, a setter changes the entry for the appearance in use and the getter reads
// from that same entry. An appearance without an entry uses the shared one.
TEST_F(Settings, SurfaceSettersChangeTheEntryOfTheAppearanceInUse) {
    Model model;
    IslandSurfacePreferences separated;
    separated.separatesModes = true;
    // Only dark gets an entry; light is left without one so that the end of the test can check the
    // fallback.
    separated.dark = IslandSurfaceSettings {};
    model.updateSurfacePreferences(separated, false);
    // Chosen explicitly, so the result does not depend on the appearance of the simulated system.
    model.appearancePreference = Model::AppearancePreference::dark;
    model.setUsesNativeGlass(false);
    EXPECT_FALSE(model.surfacePreferences->dark->usesNativeGlass);
    // The shared entry must stay untouched, or the change made for dark would show in light as
    // well.
    EXPECT_TRUE(model.surfacePreferences->shared.usesNativeGlass);
    EXPECT_FALSE(model.usesNativeGlass());
    model.appearancePreference = Model::AppearancePreference::light;
    EXPECT_TRUE(model.usesNativeGlass()) << "no light entry: the shared one";
}

}
}

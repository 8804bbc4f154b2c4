/*
 * Tests how display settings are read from and written to the user defaults. Values are loaded
 * when a settings object is constructed, so each loading case stores a raw value first and then
 * builds a new object. Anything unreadable falls back to the default for that key alone. Every
 * assignment writes its key at once, and a second object built on the same store shows what would
 * survive a restart.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {
namespace {

using Mode = DisplaySettings::ExpansionMode;
using Routing = DisplaySettings::PopupRouting;

struct DisplaySettingsTest : ::testing::Test {
    VirtualRunLoop loop;
    UserDefaults& defaults = UserDefaults::standard();
    std::vector<std::string> storedDisabled() const {
        return defaults.stringArray(DisplaySettings::disabledDisplaysKey).value_or(std::vector<std::string> { "absent" });
    }
};

TEST_F(DisplaySettingsTest, NothingStoredLoadsTheDefaultsAndWritesNothing) {
    DisplaySettings settings(defaults);
    EXPECT_TRUE(settings.disabledDisplayIDs->empty());
    EXPECT_EQ(settings.expansionMode.get(), Mode::independent);
    EXPECT_EQ(settings.popupRouting.get(), Routing::mainOnly);
    // Loading must not write the defaults back, or an untouched setting could not be told from a
    // chosen one.
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
}

TEST_F(DisplaySettingsTest, TheDisabledListKeepsOnlyUnsigned32BitDecimals) {
    // Entries are judged one by one: a single plus sign is accepted, while minus, doubled signs,
    // spaces, hex and words are skipped. 4294967295 is the largest 32-bit value and loads, and
    // 4294967296 is one too many. A duplicate collapses in the set. If the stored value is not an
    // array of strings, the whole list is dropped, even its readable "1".
    const struct {
        PlistValue stored;
        std::set<std::uint32_t> loaded;
    } cases[] = {
        { PlistValue::Array { "1", "+7", "word", "", "4294967296" }, { 1, 7 } },
        { PlistValue::Array { "-3", "+", "++4", " 5", "6 ", "0x10", "4294967295", "8", "8" }, { 4294967295u, 8 } },
        { PlistValue::Array { "1", PlistValue(std::int64_t(2)) }, {} },  // not an array of strings
        { PlistValue("1"), {} },
    };
    for (const auto& c : cases) {
        defaults.set(DisplaySettings::disabledDisplaysKey, c.stored);
        DisplaySettings settings(defaults);
        EXPECT_EQ(settings.disabledDisplayIDs.get(), c.loaded);
    }
}

TEST_F(DisplaySettingsTest, ModesLoadOnlyFromTheirExactRawStrings) {
    // Matching is case-sensitive, so "Mirror" loads as independent. The two keys do not affect
    // each other: in that same row the routing is still read.
    const struct {
        std::optional<PlistValue> mode, routing;
        Mode loadedMode;
        Routing loadedRouting;
    } cases[] = {
        { PlistValue("mirror"), PlistValue("activeDisplay"), Mode::mirror, Routing::activeDisplay },
        { PlistValue("Mirror"), PlistValue("allDisplays"), Mode::independent, Routing::allDisplays },
        { PlistValue("independent"), PlistValue("everywhere"), Mode::independent, Routing::mainOnly },
        { PlistValue(true), PlistValue(std::int64_t(1)), Mode::independent, Routing::mainOnly },
    };
    for (const auto& c : cases) {
        defaults.set(DisplaySettings::expansionModeKey, *c.mode);
        defaults.set(DisplaySettings::popupRoutingKey, *c.routing);
        DisplaySettings settings(defaults);
        EXPECT_EQ(settings.expansionMode.get(), c.loadedMode);
        EXPECT_EQ(settings.popupRouting.get(), c.loadedRouting);
    }
}

TEST_F(DisplaySettingsTest, EveryAssignmentWritesItsKeyEqualValuesToo) {
    DisplaySettings settings(defaults);
    // The value equals the default already loaded, yet the key has to appear in the store.
    settings.expansionMode = Mode::independent;
    EXPECT_EQ(defaults.string(DisplaySettings::expansionModeKey), "independent");
    settings.expansionMode = Mode::mirror;
    EXPECT_EQ(defaults.string(DisplaySettings::expansionModeKey), "mirror");
    settings.popupRouting = Routing::mainOnly;
    EXPECT_EQ(defaults.string(DisplaySettings::popupRoutingKey), "mainOnly");
    settings.popupRouting = Routing::allDisplays;
    EXPECT_EQ(defaults.string(DisplaySettings::popupRoutingKey), "allDisplays");

    // Enabling a display that is not disabled still writes the (empty) list.
    settings.setDisplayEnabled(true, 9);
    EXPECT_EQ(storedDisabled(), std::vector<std::string> {});
    settings.setDisplayEnabled(false, 9);
    settings.setDisplayEnabled(false, 12);
    // Removes the key behind the object's back. Disabling 12 again changes nothing in memory, so
    // the list can return only if the whole set is written each time.
    defaults.removeObject(DisplaySettings::disabledDisplaysKey);
    settings.setDisplayEnabled(false, 12);
    EXPECT_EQ(settings.disabledDisplayIDs.get(), (std::set<std::uint32_t> { 9, 12 }));
    // The list follows numeric order, so "9" comes before "12", which sorting as text would
    // reverse.
    EXPECT_EQ(storedDisabled(), (std::vector<std::string> { "9", "12" }));

    settings.setDisplayEnabled(true, 9);
    settings.setDisplayEnabled(true, 12);
    EXPECT_EQ(storedDisabled(), std::vector<std::string> {}) << "the last one enabled stores an empty array";

    DisplaySettings reloaded(defaults);
    EXPECT_EQ(reloaded.expansionMode.get(), Mode::mirror);
    EXPECT_EQ(reloaded.popupRouting.get(), Routing::allDisplays);
}

}
}

/*
 * Checks how the island's scale and surface settings are normalised, stored and read back. The
 * scale moves in steps of five percent between 0.75 and 1.25; the surface settings are kept as
 * JSON under one key, with older single keys as the fallback. Tests that use the standard user
 * defaults need them empty at the start, and each of their steps builds on what the earlier ones
 * stored.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/IslandScale.hpp"
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"

namespace tarnwick {
namespace surfaceandscaletests {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(IslandScale, RoundsToWholePercentThenSnapsToFives) {
    // For example 1.026 becomes 103 percent and then 105, while 0.9749 becomes 97 and then 95.
    // Finite positive values outside the range go to its nearer end, even 1e300; zero, negative
    // and non-finite ones give the default 1.05.
    const std::pair<double, double> cases[] = {
        { 1.0, 1.0 }, { 1.024, 1.0 }, { 1.026, 1.05 }, { 0.775, 0.8 }, { 0.975, 1.0 }, { 0.9749, 0.95 },
        { 0.5, 0.75 }, { 0.74, 0.75 }, { 1.26, 1.25 }, { 3, 1.25 }, { 1e300, 1.25 }, { 0, 1.05 }, { -1, 1.05 },
        { inf, 1.05 }, { nan, 1.05 },
    };
    for (const auto& [x, expected] : cases) EXPECT_DOUBLE_EQ(normalizedIslandScale(x), expected) << x;

    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(storedIslandScale(defaults), 1.05);
    // The first entry names std::pair because the element type of the list is deduced from it. A
    // stored text is not parsed as a number: "1.2" gives the default.
    for (const auto& [stored, expected] : { std::pair { PlistValue(1.07), 1.05 }, { PlistValue(2), 1.25 },
                                            { PlistValue("1.2"), 1.05 } }) {
        defaults.set("tarnwick.islandScale.v1", stored);
        EXPECT_DOUBLE_EQ(storedIslandScale(defaults), expected);
    }
}

TEST(SurfacePreferences, AFirstStartBuildsTheSharedSetFromTheOlderKeys) {
    auto& defaults = UserDefaults::standard();
    const auto fresh = IslandSurfacePreferences::load(defaults);
    EXPECT_EQ(fresh.shared, (IslandSurfaceSettings { true, 0.95, false, true }));
    EXPECT_FALSE(fresh.separatesModes);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << "loading writes nothing";

    defaults.set("tarnwick.islandTint.v1", 1.7);
    defaults.set("tarnwick.glassEffectEnabled.v1", "no");
    defaults.set("tarnwick.adaptiveOpacityEnabled.v1", true);
    defaults.set("tarnwick.usesDockStyleIslandGlass.v1", 0);
    // The stored tint of 1.7 is above the range and comes out as an opacity of 1.
    EXPECT_EQ(IslandSurfacePreferences::load(defaults).shared, (IslandSurfaceSettings { true, 1, true, false }));
}

TEST(SurfacePreferences, SaveWritesTheProfilesAndMirrorsTheSharedSetWhileNotSeparated) {
    auto& defaults = UserDefaults::standard();
    IslandSurfacePreferences preferences;
    preferences.save(defaults);
    const auto json = JsonDocument::parse(stringOf(*defaults.data(IslandSurfacePreferences::defaultsKey)));
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->root().ifPresent("light")) << "absent entries are left out";
    EXPECT_EQ(IslandSurfacePreferences::load(defaults), preferences);
    EXPECT_EQ(defaults.doubleForKey("tarnwick.islandTint.v1"), 0.95);

    preferences.separatesModes = true;
    preferences.dark = IslandSurfaceSettings { false, 0.4, true, false };
    // The shared opacity now differs from the 0.95 in the older key, so a mirrored write would
    // show.
    preferences.shared.backgroundOpacity = 0.2;
    preferences.save(defaults);
    EXPECT_EQ(IslandSurfacePreferences::load(defaults), preferences);
    EXPECT_EQ(defaults.doubleForKey("tarnwick.islandTint.v1"), 0.95) << "separated: the older keys stay";

    // An opacity that is no number cannot be encoded: nothing is written.
    preferences.shared.backgroundOpacity = nan;
    preferences.save(defaults);
    // The 0.2 comes from the save before, which the failed one must leave untouched.
    EXPECT_EQ(IslandSurfacePreferences::load(defaults).shared.backgroundOpacity, 0.2);
}

TEST(SurfacePreferences, ModesPickTheirEntryWithASanitisedOpacity) {
    IslandSurfacePreferences p;
    p.shared.backgroundOpacity = inf;
    // The argument true asks for the dark entry. An infinite opacity is replaced by the default
    // rather than clamped to 1.
    EXPECT_EQ(p.settingsForMode(true).backgroundOpacity, 0.95);
    p.separatesModes = true;
    p.light = IslandSurfaceSettings { true, -2, false, false };
    EXPECT_EQ(p.settingsForMode(false).backgroundOpacity, 0);
    EXPECT_EQ(p.settingsForMode(true).backgroundOpacity, 0.95) << "no dark entry: the shared one";

    // The opacity is also clamped on the way in, 3 to 1, and with separate modes only the dark
    // entry is written.
    p.updateSettings(IslandSurfaceSettings { false, 3, true, true }, true);
    EXPECT_EQ(p.dark, (IslandSurfaceSettings { false, 1, true, true }));
    EXPECT_EQ(p.shared.backgroundOpacity, inf) << "the shared set is left alone";
}

TEST(SurfacePreferences, AnUnreadableStoredValueIsKeptAsideOnceAndTheOlderKeysStandInForGood) {
    auto& defaults = UserDefaults::standard();
    // This is valid JSON but has no shared set, which is enough for it to count as unreadable.
    const auto damaged = bytesOf(R"({"separatesModes":false})");
    defaults.set(IslandSurfacePreferences::defaultsKey, damaged);
    defaults.set("tarnwick.islandTint.v1", 0.3);
    // The first load saves the damaged bytes under a key of their own and replaces them with the
    // fallback, so the later loads find a readable value.
    for (int launch = 0; launch < 3; ++launch)
        EXPECT_EQ(IslandSurfacePreferences::load(defaults).shared.backgroundOpacity, 0.3) << "launch " << launch;
    int kept = 0;
    for (const auto& [key, value] : defaults.dictionaryRepresentation())
        if (key.starts_with(std::string(IslandSurfacePreferences::defaultsKey) + ".unreadable-")) {
            ++kept;
            EXPECT_EQ(value, PlistValue(damaged));
        }
    EXPECT_EQ(kept, 1) << "three launches, one copy: the fallback was written back";
}

}
}  // namespace surfaceandscaletests
}

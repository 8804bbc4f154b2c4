/*
 * Runs pinAppearanceDefaults against a table of starting settings and compares the whole stored
 * dictionary afterwards, so an unexpected extra key fails as surely as a missing one. The marker
 * makes the step happen once, and the flag for an existing installation decides whether absent
 * tint and scale values are filled in.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"

namespace tarnwick {
namespace {

constexpr const char* marker = "tarnwick.appearanceDefaultsPinned.2026-09-28.v1";
constexpr const char* tint = "tarnwick.islandTint.v1";
constexpr const char* scale = "tarnwick.islandScale.v1";

TEST(AppearanceDefaults, AnExistingInstallationKeepsTheEarlierTintAndScaleOnce) {
    struct Case {
        const char* name;
        bool existing;
        PlistValue::Dictionary stored;
        PlistValue::Dictionary expected;
    };
    const Case cases[] = {
        { "fresh installation: only the marker", false, {}, { { marker, true } } },
        { "existing installation: both earlier values, as doubles", true, {},
          { { marker, true }, { tint, 0.5 }, { scale, 1.0 } } },
        { "already pinned: nothing, even with both keys gone", true, { { marker, true } }, { { marker, true } } },
        { "a stored tint stays, the scale is written", true, { { tint, 0.8 } },
          { { marker, true }, { tint, 0.8 }, { scale, 1.0 } } },
        { "a value of another type counts as present", true, { { tint, "dim" }, { scale, 2 } },
          { { marker, true }, { tint, "dim" }, { scale, 2 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        // The standard defaults are shared by the whole process, so each case empties them before
        // storing its own start; otherwise the marker left by the first case would keep later ones
        // from writing anything.
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        pinAppearanceDefaults(defaults, c.existing);
        EXPECT_EQ(defaults.dictionaryRepresentation(), c.expected);
    }
}

}
}

/*
 * Checks the one-time migration that writes earlier default values into the store of an existing
 * installation. Each test seeds the shared UserDefaults, runs pinPreviousDefaults and compares
 * what is left, either as the whole saved file or as the pinned home page decoded from its JSON.
 * The run is steered by two keys: the tiles key shows that an installation exists, and the marker
 * shows that the run has already happened.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

// Written by the first run, on a fresh installation too. While it is set, later runs change
// nothing.
constexpr const char* marker = "tarnwick.previousDefaultsPinned.2026-09-24.v1";
// Its presence alone makes the installation an existing one; an empty list is enough.
constexpr const char* tiles = "tarnwick.tiles.v1";

// Compared byte for byte with what the migration writes, so key order and spacing matter here.
const std::string earlierGlanceJson =
    R"({"pages":[[{"module":"today","span":2},{"module":"weather","span":1},{"module":"timer","span":1}],)"
    R"([{"module":"clipboard","span":2},{"module":"vitals","span":1},{"module":"shortcuts","span":1}]]})";
// The home page embeds the same widgets as the glance layout key. It is the second entry, which
// pinWith relies on when it reads index 1.
const std::string earlierPagesJson =
    R"({"pages":[{"id":1,"name":"Menu","symbol":"square.stack.3d.up","sections":["actions","recents"],)"
    R"("widgetLayout":{"pages":[]},"widgetsStacked":true},)"
    R"({"id":2,"name":"Home","symbol":"house","sections":["nowPlaying","widgets"],"widgetLayout":)"
    + earlierGlanceJson + R"(,"widgetsStacked":false}],)"
    R"("defaultPageID":2,"nextPageID":3,"deletedBuiltInPageIDs":[],"hasExplicitPageSections":true})";

// What the store's file holds after the run: the kinds on disk are what the next launch reads.
PlistValue::Dictionary savedOnFile() {
    // The store has to be flushed first, or the file could lag behind the values in memory. A file
    // that can't be read gives an empty dictionary, which matches no case, since each expects at
    // least one key.
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults.synchronize());
    auto bytes = files::readFile(defaults.path());
    if (!bytes) return {};
    auto saved = PropertyList::read(*bytes);
    return saved && saved->dictionary() ? *saved->dictionary() : PlistValue::Dictionary {};
}

// The full result for an installation that had only the tiles key: that key, the marker and the
// twelve pinned ones. Only the compact mode varies, because the migration derives it from the
// older pill flag unless a mode is already stored.
PlistValue::Dictionary allEarlierDefaults(const std::string& compactMode) {
    return {
        { tiles, bytesOf("[]") },
        { marker, true },
        { "tarnwick.compactIslandMode.v1", compactMode },
        { "tarnwick.islandTint.v1", 0.0 },
        { "tarnwick.usesDockStyleIslandGlass.v1", false },
        { "tarnwick.compactIslandExpandDelay.v1", 0.0 },
        { "tarnwick.compactIslandCollapseDelay.v1", 2.0 },
        { "tarnwick.compactAfterWindowSelection.v1", true },
        { "tarnwick.returnsToDefaultPageOnReopen.v1", true },
        { "tarnwick.showsDockIcon.v1", true },
        { "tarnwick.lockScreenWidgets.v1", false },
        { "tarnwick.glanceWidgetsStacked.v1", false },
        { "tarnwick.glanceLayout.v1", bytesOf(earlierGlanceJson) },
        { "tarnwick.pages.v1", bytesOf(earlierPagesJson) },
    };
}

// Describes a run by its starting store and by an edit that turns a copy of it into the expected
// result.
struct PinCase {
    const char* name;
    PlistValue::Dictionary stored;
    // Starts from the stored values; the keys this changes are what the migration must leave or write.
    std::function<void(PlistValue::Dictionary&)> expect;
};

TEST(PreviousDefaults, PinsOnlyAbsentKeysOfAnExistingInstallationOnce) {
    const PinCase cases[] = {
        { "fresh installation: only the marker, even beside other settings",
          { { "tarnwick.compactIslandCollapseDelay.v1", 1.5 } },
          [](auto& d) { d[marker] = true; } },
        { "existing installation with nothing else: all twelve keys",
          { { tiles, bytesOf("[]") } },
          [](auto& d) { d = allEarlierDefaults("off"); } },
        { "already pinned: nothing changes",
          { { tiles, bytesOf("[]") }, { marker, true } },
          [](auto&) {} },
        { "some keys set, of any type: they stay, the rest are written",
          { { tiles, bytesOf("[]") },
            { "tarnwick.compactIslandCollapseDelay.v1", 1.5 },
            { "tarnwick.islandTint.v1", "0.3" },
            { "tarnwick.showsDockIcon.v1", false },
            { "tarnwick.compactAfterWindowSelection.v1", 0 },
            { "tarnwick.alwaysShowCompactPill.v1", true } },
          [](auto& d) {
              // Starts from the full set and lays the stored values over it, so they win whatever
              // their type: the delay stays 1.5 instead of 2.0 and the tint stays the string
              // "0.3". The pill flag is a true Boolean, hence "enabled".
              auto all = allEarlierDefaults("enabled");
              for (const auto& [key, value] : d) all[key] = value;
              d = all;
          } },
        { "the older pill flag as another type counts as not shown",
          { { tiles, bytesOf("[]") }, { "tarnwick.alwaysShowCompactPill.v1", "YES" } },
          [](auto& d) {
              // A string is not a true Boolean, so the mode is "off". The flag itself is not among
              // the pinned keys and has to be added by hand.
              auto all = allEarlierDefaults("off");
              all["tarnwick.alwaysShowCompactPill.v1"] = "YES";
              d = all;
          } },
        { "a stored compact mode stays",
          { { tiles, bytesOf("[]") }, { "tarnwick.compactIslandMode.v1", "dark" },
            { "tarnwick.alwaysShowCompactPill.v1", true } },
          [](auto& d) {
              // The stored "dark" wins although the pill flag alone would have given "enabled".
              auto all = allEarlierDefaults("dark");
              all["tarnwick.alwaysShowCompactPill.v1"] = true;
              d = all;
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        // The marker of the previous case must go, or the next run would do nothing.
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        IslandViewModel::pinPreviousDefaults(defaults);
        auto expected = c.stored;
        c.expect(expected);
        EXPECT_EQ(savedOnFile(), expected);

        // A second run with the marker set changes nothing, even after a pinned key went away.
        defaults.removeObject("tarnwick.islandTint.v1");
        // Taken after the tint is removed, so a second run that wrote it again would show up as a
        // difference.
        const auto before = defaults.dictionaryRepresentation();
        IslandViewModel::pinPreviousDefaults(defaults);
        EXPECT_EQ(defaults.dictionaryRepresentation(), before);
    }
}

// The home page of the pinned library, and the glance layout key as the run left it.
struct PinnedHome {
    // Stays empty when no page library was written or it could not be decoded.
    std::optional<GlanceLayout> widgets;
    bool stacked { false };
    // Kept as raw bytes, so that even a reformatted but equal layout would be noticed.
    std::optional<Bytes> glanceLayout;
};

// Adds the values to the store, runs the migration and reads the home page back. The store must
// not hold the marker yet, since a marked one is left unchanged.
PinnedHome pinWith(const PlistValue::Dictionary& stored) {
    auto& defaults = UserDefaults::standard();
    for (const auto& [key, value] : stored) defaults.set(key, value);
    IslandViewModel::pinPreviousDefaults(defaults);
    PinnedHome home;
    home.glanceLayout = defaults.data("tarnwick.glanceLayout.v1");
    const auto pages = defaults.data("tarnwick.pages.v1");
    if (!pages) return home;
    auto doc = JsonDocument::parse(*pages);
    if (!doc) return home;
    try {
        const auto page = doc->root()["pages"].elements().at(1);
        // Confirms that index 1 really is the home page before its widgets are used.
        EXPECT_EQ(page.get<int>("id"), 2);
        home.widgets = page["widgetLayout"].as<GlanceLayout>();
        home.stacked = page.get<bool>("widgetsStacked");
    } catch (const DecodingError& e) {
        // A decoding error fails the test but still returns what was read up to then.
        ADD_FAILURE() << e.debugDescription;
    }
    return home;
}

// The clock with span 3 and the weather with span 2 come to 5 together, and the weather ends up on
// a page of its own. The clock on the second page is a repeat and goes.
TEST(PreviousDefaults, TheHomePageTakesTheStoredWidgetsNormalised) {
    const auto stored = bytesOf(R"({"pages":[[{"module":"clock","span":3},{"module":"weather","span":2}],)"
                                R"([{"module":"clock","span":1}]]})");
    const auto home = pinWith({ { tiles, bytesOf("[]") }, { "tarnwick.glanceLayout.v1", stored },
                                { "tarnwick.glanceWidgetsStacked.v1", true } });
    ASSERT_TRUE(home.widgets);
    EXPECT_EQ(home.widgets->pages, (std::vector<GlanceLayout::Page> { { { GlanceModule::clock, 3 } },
                                                                       { { GlanceModule::weather, 2 } } }));
    // Comes from the stored key; without one the home page is not stacked.
    EXPECT_TRUE(home.stacked);
    EXPECT_EQ(home.glanceLayout, stored) << "the user's own layout is not rewritten";
}

TEST(PreviousDefaults, ADamagedWidgetLayoutGivesTheHomePageTheEarlierWidgetsAndStaysAsItIs) {
    // This layout does not load, so the home page gets the earlier widgets instead. The key is
    // present all the same, and a present key is not overwritten.
    const auto damaged = bytesOf(R"({"pages":[[{"module":"media","span":1}]]})");
    const auto home = pinWith({ { tiles, bytesOf("[]") }, { "tarnwick.glanceLayout.v1", damaged } });
    ASSERT_TRUE(home.widgets);
    EXPECT_EQ(*home.widgets, GlanceLayout::earlierDefault());
    EXPECT_FALSE(home.stacked);
    EXPECT_EQ(home.glanceLayout, damaged);
}

TEST(PreviousDefaults, AStoredPageLibraryIsLeftAloneWhileTheWidgetLayoutIsWritten) {
    // Keys are judged one at a time by whether they exist, not by what they hold. This library has
    // no pages and a default id that matches none, yet it stays as it is.
    const auto library = bytesOf(R"({"pages":[],"defaultPageID":7,"nextPageID":9})");
    auto& defaults = UserDefaults::standard();
    defaults.set(tiles, bytesOf("[]"));
    defaults.set("tarnwick.pages.v1", library);
    IslandViewModel::pinPreviousDefaults(defaults);
    EXPECT_EQ(defaults.data("tarnwick.pages.v1"), library);
    EXPECT_EQ(defaults.data("tarnwick.glanceLayout.v1"), bytesOf(earlierGlanceJson));
}

}
}

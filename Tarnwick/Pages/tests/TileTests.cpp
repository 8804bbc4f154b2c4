/*
 * Checks the stored forms of tiles and their actions, the rules for editing the page library, and
 * how the page resume duration is read. Decoding is strict about an action's shape but fills in a
 * tile's missing id and appearance and replaces some older symbols. The tile and duration tests
 * write to the shared standard defaults, each under its own keys, before the code under test reads
 * them.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Pages/IslandPageLibrary.hpp"
#include "Tarnwick/Pages/PageResumeDuration.hpp"
#include "Tarnwick/Pages/Tile.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;

TEST(TileAction, ReadsExactlyOneKnownCase) {
    // Exactly one known key must be present, and its value must be an object holding the payload
    // that kind needs, in the right type. Unknown keys and extra members are ignored. Minutes are
    // not limited here, so -3 comes back as -3.
    const struct {
        const char* json;
        std::optional<TileAction> expected;
    } cases[] = {
        { R"({"toggleMute":{}})", TileAction::of(Kind::toggleMute) },
        { R"({"toggleMute":{"x":1}})", TileAction::of(Kind::toggleMute) },
        { R"({"toggleMute":{},"unknown":3})", TileAction::of(Kind::toggleMute) },
        { R"({"openApp":{"bundleID":"com.example.Mail"}})", TileAction::openApp("com.example.Mail") },
        { R"({"openURL":{"_0":"www.example.org"}})", TileAction::openURL("www.example.org") },
        { R"({"runShortcut":{"name":"Focus"}})", TileAction::runShortcut("Focus") },
        { R"({"startTimer":{"minutes":-3}})", TileAction::startTimer(-3) },
        { R"({})", std::nullopt },
        { R"({"toggleMute":{},"togglePin":{}})", std::nullopt },
        { R"({"toggleMute":1})", std::nullopt },
        { R"({"openApp":{}})", std::nullopt },
        { R"({"startTimer":{"minutes":"5"}})", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto decoded = decodeJson<TileAction>(std::string(c.json));
        EXPECT_EQ(decoded.ok(), c.expected.has_value()) << c.json;
        if (decoded && c.expected) {
            EXPECT_EQ(decoded.value(), *c.expected) << c.json;
        }
    }
    const auto two = decodeJson<TileAction>(std::string(R"({"toggleMute":{},"togglePin":{}})"));
    EXPECT_EQ(two.error().debugDescription, "Invalid number of keys found, expected one.");

    // Every case goes out and back.
    for (auto kind : TileAction::allKinds()) {
        TileAction action = TileAction::of(kind);
        if (kind == Kind::startTimer) action.minutes = 25;
        // of() takes only the kind, so the kinds that carry text or minutes get a value here.
        // Otherwise the round trip would not show that it survives.
        if (kind == Kind::openApp || kind == Kind::openURL || kind == Kind::runShortcut) action.payload = "p";
        EXPECT_EQ(decodeJson<TileAction>(*encodeJson(action)).value(), action) << TileAction::caseName(kind);
    }
    // The loop above covers only what allKinds() lists. The fixed count makes a kind dropped from
    // that list fail here.
    EXPECT_EQ(TileAction::allKinds().size(), 17u);
    EXPECT_EQ(*encodeJson(TileAction::of(Kind::toggleMute)), R"({"toggleMute":{}})");
}

TEST(Tile, DecodingKeepsOlderTilesDrawing) {
    const auto decode = [](const std::string& json) { return decodeJson<Tile>(json); };
    // The members every tile below shares, without braces. Each test opens the object and appends
    // this and the closing brace.
    const std::string base = R"("label":"L","tintHex":"#FFFFFF")";
    const auto saver = decode(R"({"systemImage":"powersleep","action":{"startScreenSaver":{}},)" + base + "}");
    ASSERT_TRUE(saver);
    EXPECT_EQ(saver.value().systemImage, "moon.fill");
    // The symbol is replaced only together with its action: powersleep becomes moon.fill for the
    // screen saver but stays for the lock screen.
    EXPECT_EQ(decode(R"({"systemImage":"powersleep","action":{"lockScreen":{}},)" + base + "}").value().systemImage,
              "powersleep");
    EXPECT_EQ(decode(R"({"systemImage":"key.horizontal.fill","action":{"openPasswords":{}},)" + base + "}")
                  .value().systemImage, "key.fill");

    // No id: a new one on every read. No appearance: the older settings, true where unset.
    const std::string bare = R"({"systemImage":"s","action":{"toggleMute":{}},)" + base + "}";
    // The same text gives two different ids, so an id lasts only once the tile has been written
    // back with it.
    EXPECT_NE(decode(bare).value().id, decode(bare).value().id);
    UserDefaults::standard().set("tile.showLabel", false);
    // A string is not taken as a boolean, so this setting counts as unset and reads as true. Only
    // the label's real false is kept.
    UserDefaults::standard().set("tile.showCapsule", "no");
    EXPECT_EQ(decode(bare).value().appearance, (TileAppearance { true, false, true }));
    // An appearance that is present must be complete. The missing flags are not taken from the
    // settings, and the whole tile fails to decode.
    EXPECT_FALSE(decode(R"({"systemImage":"s","action":{"toggleMute":{}},"appearance":{"showIcon":true},)" + base + "}"));

    Tile tile = Tile::defaultTiles().front();
    tile.hiddenQuickActions = { "b", "a" };
    tile.dynamicRole = TileDynamicRole::app;
    auto back = decode(*encodeJson(tile)).value();
    EXPECT_FALSE(back.dynamicRole) << "never stored";
    // Put back by hand, so that the comparison covers every other field.
    back.dynamicRole = TileDynamicRole::app;
    EXPECT_EQ(back, tile);
}

TEST(IslandPageLibrary, PageOperations) {
    IslandPageLibrary library;
    // The name is trimmed first and then cut to 48 characters, so the leading spaces do not use up
    // the limit. The blank symbol falls back to the grid, and the repeated section is kept once.
    const auto added = library.addPage("  A very long page name that goes on and on past the limit  ", " ",
                                       { IslandPageSection::widgets, IslandPageSection::widgets });
    ASSERT_TRUE(added);
    // A new library has no pages, yet the first one added gets id 3.
    EXPECT_EQ(added->id, 3);
    EXPECT_EQ(added->name, "A very long page name that goes on and on past t");
    EXPECT_EQ(added->symbol, "square.grid.2x2");
    EXPECT_EQ(added->sections, std::vector { IslandPageSection::widgets });
    EXPECT_EQ(library.nextPageID, 4);
    EXPECT_EQ(library.addPage("", "star", {})->name, "Untitled Page");

    EXPECT_FALSE(library.canDelete(9));
    // Put in directly as a built-in page, which makes the order 1, 3, 4.
    library.pages.insert(library.pages.begin(), IslandPage { 1, "Menu", "m", {}, {}, true });
    // Page 1 is missing from this order, so all of it is ignored rather than partly applied.
    library.reorder({ 4, 3 });
    EXPECT_EQ(library.pages.front().id, 1) << "not exactly the current ids";
    library.reorder({ 4, 1, 3 });
    EXPECT_EQ(library.pages.front().id, 4);
    library.deletePage(1);
    EXPECT_EQ(library.deletedBuiltInPageIDs, std::set { 1 });
    // Page 3 was added, not built in, so it goes without being remembered among the deleted ones.
    library.deletePage(3);
    EXPECT_TRUE(library.deletedBuiltInPageIDs.size() == 1 && library.pages.size() == 1);
    library.deletePage(4);
    EXPECT_EQ(library.pages.size(), 1u) << "the last page stays";
}

TEST(PageResumeDuration, ReadsAndNormalises) {
    auto& d = UserDefaults::standard();
    // Numbers are rounded to whole seconds and held between 0 and 120: 45.5 gives 46, 200 gives
    // 120 and -3 gives 0. A boolean or a string is no number and gives the default of 30, even
    // when the text reads as one.
    const std::pair<PlistValue, double> stored[] = {
        { 45.5, 46 }, { 200, 120 }, { -3.0, 0 }, { 0.4, 0 }, { true, 30 }, { "12", 30 },
    };
    for (const auto& [value, expected] : stored) {
        d.set("tarnwick.pageResumeDuration.v1", value);
        EXPECT_EQ(readPageResumeDuration(d), expected);
    }
    // NaN fails every comparison, so limits alone would not catch it. It gets the default instead.
    EXPECT_EQ(normalizedPageResumeDuration(std::nan("")), 30);
    EXPECT_EQ(normalizedPageResumeDuration(119.5), 120);
}

}
}

/*
 * Checks how tiles, their actions and their colours are read from and written to text, how an
 * action gets its label, how the page library edits its pages and how the resume duration is
 * normalised. Several tests loop over a table of inputs and expected values and stream the input
 * into the assertion, so a failing row names itself. The TileLabels tests use a fixture because
 * they install applications in a simulated workspace. Other tests write to the shared
 * UserDefaults::standard(), and the steps of the page library test build on one another, so their
 * order matters.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/PageResumeDuration.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;

// An action is an object in which exactly one key is a known case. Unknown keys beside it and
// extra keys inside its object are ignored, while no known key, or two of them, is an error. The
// case's value must itself be an object, and a needed parameter must be there with the right type,
// so the text "5" is refused as minutes. Decoding sets no lower limit: -3 minutes is accepted.
TEST(TileAction, ReadsExactlyOneKnownCase) {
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
        // EXPECT_EQ does not stop the test, so this guard keeps a row with the wrong outcome from
        // reading a value that is not there.
        if (decoded && c.expected) {
            EXPECT_EQ(decoded.value(), *c.expected) << c.json;
        }
    }
    const auto two = decodeJson<TileAction>(std::string(R"({"toggleMute":{},"togglePin":{}})"));
    EXPECT_EQ(two.error().debugDescription, "Invalid number of keys found, expected one.");

    // Every case goes out and back.
    for (auto kind : TileAction::allKinds()) {
        TileAction action = TileAction::of(kind);
        // These four kinds carry a parameter. Giving it a value shows that it survives the trip,
        // which a bare case could not show.
        if (kind == Kind::startTimer) action.minutes = 25;
        if (kind == Kind::openApp || kind == Kind::openURL || kind == Kind::runShortcut) action.payload = "p";
        EXPECT_EQ(decodeJson<TileAction>(*encodeJson(action)).value(), action) << TileAction::caseName(kind);
    }
    // A kind added to allKinds() fails this line until the number is changed.
    EXPECT_EQ(TileAction::allKinds().size(), 17u);
    EXPECT_EQ(*encodeJson(TileAction::of(Kind::toggleMute)), R"({"toggleMute":{}})");
}

// The stored symbol is replaced only for certain pairs of symbol and action: "powersleep" becomes
// "moon.fill" for startScreenSaver but stays as it is for lockScreen.
TEST(Tile, DecodingKeepsOlderTilesDrawing) {
    const auto decode = [](const std::string& json) { return decodeJson<Tile>(json); };
    // The shared tail of the JSON texts below. The part put before it opens the object and ends
    // with a comma, and the closing brace is added after it.
    const std::string base = R"("label":"L","tintHex":"#FFFFFF")";
    const auto saver = decode(R"({"systemImage":"powersleep","action":{"startScreenSaver":{}},)" + base + "}");
    // Stops the test on failure, since the next line reads the value.
    ASSERT_TRUE(saver);
    EXPECT_EQ(saver.value().systemImage, "moon.fill");
    EXPECT_EQ(decode(R"({"systemImage":"powersleep","action":{"lockScreen":{}},)" + base + "}").value().systemImage,
              "powersleep");
    EXPECT_EQ(decode(R"({"systemImage":"key.horizontal.fill","action":{"openPasswords":{}},)" + base + "}")
                  .value().systemImage, "key.fill");

    // No id: a new one on every read. No appearance: the older settings, true where unset.
    const std::string bare = R"({"systemImage":"s","action":{"toggleMute":{}},)" + base + "}";
    EXPECT_NE(decode(bare).value().id, decode(bare).value().id);
    UserDefaults::standard().set("tile.showLabel", false);
    // Text is not taken as a yes or no, so this setting counts as unset and gives true, like the
    // icon setting, which is not set here. Only the label's real false gets through.
    UserDefaults::standard().set("tile.showCapsule", "no");
    EXPECT_EQ(decode(bare).value().appearance, (TileAppearance { true, false, true }));
    // An appearance that is present must be complete. The missing flags are not filled in from the
    // settings, and the whole tile fails to decode.
    EXPECT_FALSE(decode(R"({"systemImage":"s","action":{"toggleMute":{}},"appearance":{"showIcon":true},)" + base + "}"));

    Tile tile = Tile::defaultTiles().front();
    tile.hiddenQuickActions = { "b", "a" };
    tile.dynamicRole = TileDynamicRole::app;
    auto back = decode(*encodeJson(tile)).value();
    EXPECT_FALSE(back.dynamicRole) << "never stored";
    // The role is put back by hand so that the comparison after it is about the fields that are
    // stored.
    back.dynamicRole = TileDynamicRole::app;
    EXPECT_EQ(back, tile);
}

// Kinds are looked up by their exact title, case included. The loop over all kinds also proves the
// titles distinct: if two kinds shared one, the lookup could give back only one of them.
TEST(TileAction, AKindTableRowPerKind) {
    // Compared as a vector, so the order of the kinds counts as well as their presence.
    EXPECT_EQ(TileAction::systemKinds(),
              (std::vector { Kind::togglePin, Kind::lockScreen, Kind::startScreenSaver, Kind::openWiFiPanel,
                             Kind::openBluetoothPanel, Kind::openNotificationCenter, Kind::toggleLowPowerMode,
                             Kind::openWindowSwitcher, Kind::openFiles, Kind::openPasswords }));
    EXPECT_EQ(TileAction::kindFromRaw("Play/pause music"), Kind::toggleMediaPlayPause);
    EXPECT_EQ(TileAction::kindFromRaw("toggleMediaPlayPause"), std::nullopt) << "the title, not the case name";
    EXPECT_EQ(TileAction::kindFromRaw("wi-fi"), std::nullopt);
    for (auto kind : TileAction::allKinds()) EXPECT_EQ(TileAction::kindFromRaw(TileAction::title(kind)), kind);
    EXPECT_EQ(TileAction::subtitle(Kind::togglePin), "Lock Island Position");
    EXPECT_EQ(TileAction::defaultSystemImage(Kind::openLaunchpad), "chevron.up.right.dotted.2");
    EXPECT_EQ(TileAction::shortLabel(Kind::startScreenSaver), "Standby");
}

// Minutes are accepted only if the whole text is one optional sign and ASCII digits that fit in 64
// bits; anything else gives 5. The lowest 64-bit value is kept, while 9223372036854775808, one
// above the highest, falls back. For the kinds with a text payload only empty text gets a default;
// other text is kept untrimmed, as the leading space in " org.example.App" shows. A kind without a
// parameter drops the text.
TEST(TileAction, MadeFromAKindAndTheTypedText) {
    const struct {
        Kind kind;
        const char* parameter;
        TileAction expected;
    } cases[] = {
        { Kind::startTimer, "+15", TileAction::startTimer(15) },
        { Kind::startTimer, "-2", TileAction::startTimer(-2) },
        { Kind::startTimer, "0", TileAction::startTimer(0) },
        { Kind::startTimer, "-9223372036854775808", TileAction::startTimer(INT64_MIN) },
        { Kind::startTimer, "9223372036854775808", TileAction::startTimer(5) },
        { Kind::startTimer, "", TileAction::startTimer(5) },
        { Kind::startTimer, " 7", TileAction::startTimer(5) },
        { Kind::startTimer, "7 min", TileAction::startTimer(5) },
        { Kind::startTimer, "+-7", TileAction::startTimer(5) },
        { Kind::startTimer, "-", TileAction::startTimer(5) },
        { Kind::startTimer, "\u0663", TileAction::startTimer(5) },
        { Kind::openApp, "", TileAction::openApp("com.apple.finder") },
        { Kind::openApp, " org.example.App", TileAction::openApp(" org.example.App") },
        { Kind::openURL, "", TileAction::openURL("https://example.com") },
        { Kind::openURL, "example.org", TileAction::openURL("example.org") },
        { Kind::runShortcut, "", TileAction::runShortcut("My Shortcut") },
        { Kind::lockScreen, "ignored", TileAction::of(Kind::lockScreen) },
    };
    for (const auto& c : cases) EXPECT_EQ(TileAction::make(c.kind, c.parameter), c.expected) << c.parameter;
}

using TileLabels = platform::test::SimFixture;

TEST_F(TileLabels, DefaultLabelsNameWhatTheActionOpens) {
    sim.workspace.install(platform::sim::AppSpec::named("Text Editor", "org.example.Editor"));
    const struct {
        TileAction action;
        const char* label;
    } cases[] = {
        { TileAction::openApp("org.example.Editor"), "Text Editor" },
        { TileAction::openApp("org.example.Missing"), "App" },
        { TileAction::openApp(""), "App" },
        { TileAction::openURL("https://www.example.org/path"), "example.org" },
        { TileAction::openURL("https://wwwexample.org"), "wwwexample.org" },
        { TileAction::openURL("example.org"), "example.org" },
        { TileAction::openURL("not a url"), "not a url" },
        { TileAction::openURL(""), "URL" },
        { TileAction::runShortcut("Focus"), "Focus" },
        { TileAction::runShortcut(""), "Shortcut" },
        { TileAction::startTimer(25), "25 min" },
        { TileAction::startTimer(-3), "-3 min" },
        { TileAction::of(Kind::togglePin), "Pin Island" },
        { TileAction::of(Kind::openNotificationCenter), "Alerts" },
    };
    for (const auto& c : cases) EXPECT_EQ(c.action.defaultLabel(), c.label) << c.label;
}

// An empty name counts as no name: the label then comes from the last part of the bundle path,
// without ".app".
TEST_F(TileLabels, AnApplicationWithoutANameIsCalledByItsFileName) {
    auto spec = platform::sim::AppSpec::named("", "org.example.Nameless");
    spec.bundleURL = "/Applications/Nameless Tool.app";
    sim.workspace.install(spec);
    EXPECT_EQ(appDisplayName("org.example.Nameless"), "Nameless Tool");
    EXPECT_EQ(appDisplayName(""), std::nullopt);
}

// Leading and trailing # signs are dropped first, then the length decides: three digits are
// doubled, so F80 becomes FF8800, six characters are scanned, and other lengths give white. The
// scan skips a leading space or 0x and stops at the first character that is no hex digit. So
// "0x1234" reads as 001234, "12#456" as 000012, and "zzzzzz" as 0, which is black.
TEST(TileColor, HexTextReadsLikeAScanner) {
    const struct {
        const char* text;
        int r, g, b;
    } cases[] = {
        { "#0A84FF", 0x0A, 0x84, 0xFF }, { "0A84FF", 0x0A, 0x84, 0xFF }, { "##0A84FF##", 0x0A, 0x84, 0xFF },
        { "#F80", 0xFF, 0x88, 0x00 },    { "#0A84F", 255, 255, 255 },    { "zzzzzz", 0, 0, 0 },
        { "0x1234", 0x00, 0x12, 0x34 },  { " 12345", 0x01, 0x23, 0x45 }, { "12#456", 0, 0, 0x12 },
        { "", 255, 255, 255 },           { "#", 255, 255, 255 },         { "0a84ff", 0x0A, 0x84, 0xFF },
    };
    for (const auto& c : cases) {
        const auto color = colorFromHex(c.text);
        EXPECT_EQ(color, platform::Color::rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0)) << c.text;
    }
}

TEST(TileColor, HexTextWritesSevenCharactersThatReadBack) {
    EXPECT_EQ(hexString(platform::Color::rgb(1, 0, 0)), "#FF0000");
    EXPECT_EQ(hexString(platform::Color::rgb(0.5, 0.5, 0.5)), "#808080") << "127.5 rounds up";
    EXPECT_EQ(hexString(platform::Color::rgb(1.4, -0.2, 0.5, 0.3)), "#FF0080") << "clamped; opacity not written";
    // The texts must be in upper case to come back unchanged: colorFromHex reads both cases, but
    // hexString writes capitals.
    for (const char* text : { "#0A84FF", "#5E5CE6", "#000000", "#FFFFFF" }) EXPECT_EQ(hexString(colorFromHex(text)), text);
}

TEST(IslandPageLibrary, PageOperations) {
    IslandPageLibrary library;
    const auto added = library.addPage("  A very long page name that goes on and on past the limit  ", " ",
                                       { IslandPageSection::widgets, IslandPageSection::widgets });
    ASSERT_TRUE(added);
    // Numbering starts at 3 although the library holds no pages yet.
    EXPECT_EQ(added->id, 3);
    // Trimmed first and then cut to 48 characters, so the leading spaces do not use up any of the
    // length.
    EXPECT_EQ(added->name, "A very long page name that goes on and on past t");
    EXPECT_EQ(added->symbol, "square.grid.2x2");
    EXPECT_EQ(added->sections, std::vector { IslandPageSection::widgets });
    EXPECT_EQ(library.nextPageID, 4);
    // This page gets id 4, which the reordering below relies on.
    EXPECT_EQ(library.addPage("", "star", { IslandPageSection::actions })->name, "Untitled Page");

    EXPECT_FALSE(library.canDelete(9));
    // Inserted directly, because addPage would give the page the next free number instead of 1.
    library.pages.insert(library.pages.begin(), IslandPage { 1, "Menu", "m", {}, {}, true });
    // A new order must hold exactly the current ids. This one leaves out 1, so nothing moves; the
    // list with 4, 1 and 3 is accepted.
    library.reorder({ 4, 3 });
    EXPECT_EQ(library.pages.front().id, 1) << "not exactly the current ids";
    library.reorder({ 4, 1, 3 });
    EXPECT_EQ(library.pages.front().id, 4);
    // Deleting page 1 is remembered in deletedBuiltInPageIDs, while deleting page 3, made by
    // addPage, leaves no trace there.
    library.deletePage(1);
    EXPECT_EQ(library.deletedBuiltInPageIDs, std::set<std::int64_t> { 1 });
    library.deletePage(3);
    EXPECT_TRUE(library.deletedBuiltInPageIDs.size() == 1 && library.pages.size() == 1);
    library.deletePage(4);
    EXPECT_EQ(library.pages.size(), 1u) << "the last page stays";
}

// Numbers are rounded to whole ones and kept within 0 to 120, so 45.5 gives 46, 200 gives 120 and
// -3 gives 0. A stored value that is not a number, such as true or the text "12", gives the
// default of 30.
TEST(PageResumeDuration, ReadsAndNormalises) {
    auto& d = UserDefaults::standard();
    const std::pair<PlistValue, double> stored[] = {
        { 45.5, 46 }, { 200, 120 }, { -3.0, 0 }, { 0.4, 0 }, { true, 30 }, { "12", 30 },
    };
    for (const auto& [value, expected] : stored) {
        d.set("tarnwick.pageResumeDuration.v1", value);
        EXPECT_EQ(readPageResumeDuration(d), expected);
    }
    // Comparisons with NaN are false, so limiting the range alone could let it through; it has to
    // end at the default.
    EXPECT_EQ(normalizedPageResumeDuration(std::nan("")), 30);
    EXPECT_EQ(normalizedPageResumeDuration(119.5), 120);
}

}
}

/*
 * Checks how the output of the shortcuts command and the result of one icon script become a
 * sorted, published list. Each fixture test first scripts the simulated process and script runner,
 * then creates a store and runs the loop until the store reports itself loaded. The listing
 * decides which names exist, and the script only adds icons to them. Counts of process and script
 * runs show how often the outside tools were asked.
 */
#include <gtest/gtest.h>

#include "Foundation/SerialQueue.hpp"
#include "Platform/Images.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace shortcutlisttests {
namespace {

using platform::ScriptOutcome;
using platform::ScriptValue;
using platform::sim::SimImageCodec;

ScriptValue text(std::string s) { return ScriptValue { std::move(s) }; }
ScriptValue data(Bytes b) { return ScriptValue { std::move(b) }; }
ScriptValue list(std::vector<ScriptValue> items) { return ScriptValue { std::move(items) }; }

class ShortcutList : public platform::test::SimFixture {
protected:
    // Answers the tool's `list` call with exit status 0 and this text as its output. A test that
    // skips this leaves the tool without an answer.
    void listing(const std::string& output) {
        sim.processes.respond(ShortcutIconStore::shortcutsTool, std::vector<std::string> { "list" }, 0, output);
    }
    // The items become one list value with no error beside it, the shape of a script that
    // succeeded.
    void icons(std::vector<ScriptValue> items) {
        sim.scriptRunner.respond(ShortcutIconStore::iconScriptSource(), ScriptOutcome { list(std::move(items)), std::nullopt });
    }
    Bytes iconBytes(platform::Color c) { return SimImageCodec::plainEncoding(platform::Bitmap::filled(4, 4, c)); }
    // The load hops to the work queue and back: run the loop until it has published, never sleeping.
    void load(ShortcutIconStore& store) {
        store.loadIfNeeded();
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after load() still run.
        ASSERT_TRUE(loop.runUntil([&] { return store.isLoaded.get(); }));
    }
    std::vector<std::string> names(const ShortcutIconStore& store) {
        std::vector<std::string> out;
        for (const auto& s : store.shortcuts.get()) out.push_back(s.name);
        return out;
    }
};

TEST(ShortcutNames, LinesAreTrimmedAndEmptyOnesDropped) {
    // In the first case the empty line between the names goes and the spaces around Evening are
    // cut. One invalid byte rejects the whole output, so even Good is lost in the last case.
    const struct {
        std::string output;
        std::vector<std::string> names;
    } cases[] = {
        { "Morning\n\n  Evening  \n", { "Morning", "Evening" } },
        { "\tTabbed\t\n \t \nLast", { "Tabbed", "Last" } },
        { "", {} },
        { "Caf\xC3\xA9\n", { "Caf\xC3\xA9" } },
        { "Good\nBad \xFF\n", {} },  // not UTF-8: nothing at all
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutIconStore::shortcutNames(bytesOf(c.output)), c.names) << c.output;
}

TEST(ShortcutNames, TheIconScriptIsNineLinesWithoutAFinalLineFeed) {
    const std::string source = ShortcutIconStore::iconScriptSource();
    // The literal pins the text itself. The other tests hand iconScriptSource() to the simulated
    // runner, so they would follow any change to the script without noticing it.
    EXPECT_EQ(source,
              "tell application \"Shortcuts Events\"\n    set out to {}\n    repeat with s in shortcuts\n        try\n"
              "            copy {name of s, icon of s} to end of out\n        end try\n    end repeat\n    return out\nend tell");
}

TEST_F(ShortcutList, LoadsSortedWithTheIconsTheScriptGave) {
    // The order is mixed on purpose. É must land between beta and gamma, which a comparison of
    // bytes would not give, since its UTF-8 bytes come after every ASCII letter.
    listing("beta\nAlpha\ngamma\nalpha\nÉclair\nZed\n");
    icons({
        list({ text("beta"), data(iconBytes(platform::Color::rgb(1, 0, 0))) }),
        list({ text("Unlisted"), data(iconBytes(platform::Color::rgb(0, 1, 0))) }),
        list({ text("gamma"), data(bytesOf("not a picture")) }),
        list({ text("Zed") }),                                              // not a pair
        list({ text("Alpha"), text("text, not data") }),
        list({ data(bytesOf("x")), data(iconBytes(platform::Color::rgb(0, 0, 1))) }),  // no name
        list({ text("beta"), data(iconBytes(platform::Color::rgb(0, 0, 1))) }),        // a later one wins
    });
    ShortcutIconStore store;
    load(store);
    EXPECT_EQ(names(store), (std::vector<std::string> { "Alpha", "alpha", "beta", "Éclair", "gamma", "Zed" }))
        << "case-insensitive and stable: Alpha was listed before alpha";
    EXPECT_TRUE(store.icon("beta"));
    EXPECT_FALSE(store.icon("Beta")) << "the name exactly";
    // Its data does not decode as an image, which costs gamma its icon but not its place in the
    // list.
    EXPECT_FALSE(store.icon("gamma"));
    // The script gave a valid picture for this name, but the listing does not contain it.
    EXPECT_FALSE(store.icon("Unlisted"));
    EXPECT_FALSE(store.loading());
    // One run serves the whole list, not one run per shortcut.
    EXPECT_EQ(sim.scriptRunner.executed().size(), 1u);
}

TEST_F(ShortcutList, LoadsOncePerRunHoweverOftenItIsAsked) {
    listing("Morning\n");
    icons({});
    ShortcutIconStore store;
    int announcements = 0;
    auto watching = store.objectWillChange.connect([&] { ++announcements; });
    // The three calls meet the store in its three states: untouched, loading and loaded. Only the
    // first may start work.
    store.loadIfNeeded();
    EXPECT_TRUE(store.loading());
    store.loadIfNeeded();
    ASSERT_TRUE(loop.runUntil([&] { return store.isLoaded.get(); }));
    store.loadIfNeeded();
    // Both the loop and the work queue are emptied before counting, so a second load started by
    // mistake would show up in the counts.
    loop.runUntilIdle();
    EXPECT_TRUE(ShortcutIconStore::workQueue().drain());
    EXPECT_EQ(sim.processes.runs().size(), 1u);
    EXPECT_EQ(sim.scriptRunner.executed().size(), 1u);
    EXPECT_EQ(announcements, 1) << "the list; the flag, which no view shows, is not announced";
    EXPECT_EQ(names(store), std::vector<std::string> { "Morning" });
}

TEST_F(ShortcutList, WithoutTheToolTheListIsEmptyAndTheScriptNeverRuns) {
    // The script has an answer ready and no listing is set, so the empty record of executed
    // scripts comes from the store not asking.
    icons({ list({ text("Morning"), data(iconBytes(platform::Color::rgb(1, 0, 0))) }) });
    ShortcutIconStore store;
    load(store);
    EXPECT_TRUE(store.shortcuts->empty());
    EXPECT_TRUE(sim.scriptRunner.executed().empty());
    // An ASSERT, because the next lines index the first run.
    ASSERT_EQ(sim.processes.runs().size(), 1u);
    EXPECT_EQ(sim.processes.runs()[0].executable, "/usr/bin/shortcuts");
    EXPECT_EQ(sim.processes.runs()[0].arguments, std::vector<std::string> { "list" });
}

TEST_F(ShortcutList, ARefusedScriptLeavesEveryNameWithoutAnIcon) {
    listing("Morning\nEvening\n");
    sim.scriptRunner.respond(ShortcutIconStore::iconScriptSource(),
                             ScriptOutcome { std::nullopt, platform::ScriptError { "Not authorized to send Apple events.", -1743 } });
    ShortcutIconStore store;
    load(store);
    EXPECT_EQ(names(store), (std::vector<std::string> { "Evening", "Morning" }));
    EXPECT_FALSE(store.icon("Morning"));

    // A failed listing (exit status aside) still counts: its output is read.
    ShortcutIconStore other;
    // The same command now exits with 1 but still prints a name. A fresh store is needed because
    // the first one has loaded and would not list again.
    sim.processes.respond(ShortcutIconStore::shortcutsTool, std::vector<std::string> { "list" }, 1, "Night\n");
    load(other);
    EXPECT_EQ(names(other), std::vector<std::string> { "Night" });
}

TEST_F(ShortcutList, TheIconIsRedrawnOnA128PointSquare) {
    auto canvas = sim.imageCodec.makeCanvas({ 1, 1 });
    const auto icon = ShortcutIconStore::redrawnIcon(platform::Bitmap::filled(10, 10, platform::Color::rgb(1, 0, 0)), sim.imageCodec);
    // 128 points at two pixels each give 256, whatever the size of the source, here 10 by 10.
    EXPECT_EQ(icon.width(), 256);
    EXPECT_EQ(icon.height(), 256);
}

}
}  // namespace shortcutlisttests
}

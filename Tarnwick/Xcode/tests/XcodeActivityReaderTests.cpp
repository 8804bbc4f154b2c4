/*
 * Checks how task counts are found in Xcode's window and when they are reported. The first test
 * gives texts straight to the parser. The others build a simulated accessibility tree with an
 * editor and a toolbar, let the reader walk it on its timer and compare the recorded updates.
 * Since reads finish later than the tick that starts them, each step advances the loop by a period
 * and then waits for the read.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Xcode/XcodeActivityReader.hpp"

namespace tarnwick {
namespace {

using Count = std::optional<BuildTaskCount>;
using Element = std::shared_ptr<platform::sim::SimAccessibilityElement>;

TEST(XcodeTaskCountParsing, TheFirstPassingTextGivesTheCount) {
    struct Case {
        std::vector<std::string> texts;
        Count expected;
    };
    // A pair passes when its total is above zero and its first number is no larger than the total,
    // so 12/12 and 0/4 pass while 5 / 0 and 7/3 do not. Only the first pair of a text is tried:
    // "1/0 then 2/3" gives nothing. A failing text, such as one whose numbers overflow, does not
    // end the search, and the next text is tried.
    const std::vector<Case> cases {
        { { "Building 3 / 10 tasks" }, BuildTaskCount { 3, 10 } },
        { { "12/12" }, BuildTaskCount { 12, 12 } },
        { { "5 / 0", "7/3", "2 /5" }, BuildTaskCount { 2, 5 } },
        { { "1/0 then 2/3" }, std::nullopt },
        { { "no count", "" }, std::nullopt },
        { { "99999999999999999999/99999999999999999999", "1/2" }, BuildTaskCount { 1, 2 } },
        { { "\xd9\xa3/\xd9\xa4", "0/4" }, BuildTaskCount { 0, 4 } },  // digits of another script do not read
        { {}, std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(XcodeActivityReader::parseTaskCount(c.texts), c.expected) << ::testing::PrintToString(c.texts);
}

struct XcodeReaderTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::vector<Count> updates;
    std::unique_ptr<XcodeActivityReader> reader = std::make_unique<XcodeActivityReader>();
    Element app, toolbar, status;

    XcodeReaderTest() {
        sim.permissions.setTrusted(true);
        const auto xcode = sim.workspace.launch(platform::sim::AppSpec::named("Xcode", "com.apple.dt.Xcode"));
        app = sim.accessibility.application(xcode->processIdentifier());
        app->text("AXRole", "AXApplication");
        const auto window = app->child();
        window->text("AXRole", "AXWindow");
        // An editor's text before the toolbar is never read.
        const auto editor = window->child();
        editor->text("AXRole", "AXScrollArea");
        staticText(editor, "1 / 2");
        // Comes after the editor among the window's children, so a reader that took the first
        // count in the tree would report 1 / 2.
        toolbar = window->child();
        toolbar->text("AXRole", "AXToolbar");
        status = staticText(toolbar, "Building 3 / 10");
        reader->onUpdate = [this](Count c) { updates.push_back(c); };
    }
    // The reader goes first, while the loop, the elements and `updates`, which its callback fills,
    // still exist.
    ~XcodeReaderTest() override { reader.reset(); }

    static Element staticText(const Element& parent, std::string value) {
        const auto e = parent->child();
        e->text("AXRole", "AXStaticText").text("AXValue", std::move(value));
        return e;
    }
    // Lets the read under way come back.
    void settle() { ASSERT_TRUE(loop.runUntil([&] { return !reader->isReading(); })); }
    void tick() {
        loop.advance(XcodeActivityReader::period);
        settle();
    }
};

TEST_F(XcodeReaderTest, StartReportsNoCountThenTheToolbarCountAndOnlyChanges) {
    reader->start();
    settle();
    // The absent value comes from the start itself, before any read has returned.
    EXPECT_EQ(updates, (std::vector<Count> { std::nullopt, BuildTaskCount { 3, 10 } }));
    tick();
    tick();
    EXPECT_EQ(updates.size(), 2u) << "the same count is delivered once";
    status->text("AXValue", "Building 4 / 10");
    tick();
    EXPECT_EQ(updates.back(), (BuildTaskCount { 4, 10 }));
    status->text("AXValue", "Build Succeeded");
    tick();
    tick();
    // The four are absent, 3 / 10, 4 / 10 and absent. The second tick without a count adds
    // nothing.
    EXPECT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates.back(), std::nullopt);
    EXPECT_EQ(app->messagingTimeout(), 0.25);
    EXPECT_EQ(toolbar->messagingTimeout(), 0.25);
}

TEST_F(XcodeReaderTest, TheWalkSkipsEditorsStopsAtDepthTwelveAndDropsLongTexts) {
    status->text("AXValue", "no count here");
    staticText(toolbar, std::string(68, 'a') + " 5 / 9 tasks");  // 80 characters: never considered
    // The toolbar is depth 0 of the collection.
    Element deep = toolbar, eleventh;
    // Builds a chain of twelve groups. A text under the last is at depth 13, and one under
    // `eleventh` at depth 12, which puts the two on either side of the limit.
    for (int depth = 1; depth <= 12; ++depth) {
        deep = deep->child();
        deep->text("AXRole", "AXGroup");
        if (depth == 11) eleventh = deep;
    }
    staticText(deep, "7 / 8");  // depth 13: past the limit
    // Lists are skipped with everything in them, so this count stays unseen although it is near
    // the toolbar.
    const auto list = toolbar->child();
    list->text("AXRole", "AXList");
    staticText(list, "2 / 8");
    reader->start();
    settle();
    // The second absent value is the result of the first read. That result is delivered even when
    // it equals the value sent at the start; later equal results are not.
    EXPECT_EQ(updates, (std::vector<Count> { std::nullopt, std::nullopt }));

    staticText(eleventh, "6 / 8");  // depth 12: still read
    tick();
    EXPECT_EQ(updates.back(), (BuildTaskCount { 6, 8 }));
}

TEST_F(XcodeReaderTest, WithoutAToolbarTheWholeApplicationIsRead) {
    // With its role changed, no toolbar is left to find. The editor's 1 / 2 still comes first in
    // the tree, and 3 / 10 shows that editors are passed over here too.
    toolbar->text("AXRole", "AXGroup");
    reader->start();
    settle();
    EXPECT_EQ(updates.back(), (BuildTaskCount { 3, 10 }));
}

TEST_F(XcodeReaderTest, AReadOvertakenByAStopDeliversNothingAndTheTimerEnds) {
    sim.accessibility.holdReads();
    reader->start();
    EXPECT_TRUE(reader->isStarted());
    reader->stop();
    EXPECT_FALSE(reader->isStarted());
    sim.accessibility.releaseReads();
    // The condition is never met, so the loop runs for the full 0.3 s and a late delivery would
    // have time to show up.
    loop.runUntil([] { return false; }, 0.3);
    EXPECT_EQ(updates, (std::vector<Count> { std::nullopt, std::nullopt })) << "one absent value for each stop";
    const int readsBefore = sim.accessibility.reads();
    loop.advance(2);
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(sim.accessibility.reads(), readsBefore) << "no timer after stop";

    reader->start();
    settle();
    EXPECT_EQ(updates, (std::vector<Count> { std::nullopt, std::nullopt, std::nullopt, BuildTaskCount { 3, 10 } }))
        << "a new start begins with the absent value";
}

TEST_F(XcodeReaderTest, WithoutPermissionOrXcodeNoWalkIsMade) {
    sim.permissions.setTrusted(false);
    reader->start();
    settle();
    tick();
    EXPECT_EQ(updates, (std::vector<Count> { std::nullopt, std::nullopt })) << "the stop's, then the read's once";
    // The permission is checked before the tree is touched, so not one element is read.
    EXPECT_EQ(sim.accessibility.reads(), 0);

    sim.permissions.setTrusted(true);
    for (const auto& xcode : sim.workspace.runningApplications("com.apple.dt.Xcode")) xcode->forceTerminate();
    loop.runUntilIdle();
    tick();
    EXPECT_EQ(sim.accessibility.reads(), 0);
    // Without Xcode the result is absent again, which equals the last one delivered and is
    // therefore not repeated.
    EXPECT_EQ(updates.size(), 2u);
}

}
}

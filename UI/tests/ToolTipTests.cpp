/*
 * Checks when a help tip appears, what it says, where it sits and what takes it away.
 * ToolTipFixture hosts a root in a panel on a simulated machine, and rest() puts the pointer at
 * one spot for both. A test then advances the loop by toolTipDelay and looks for the tip among the
 * host panel's child windows. Tip frames are in screen coordinates with y pointing up, so the
 * expected numbers are worked out from the host's top edge at 600.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimMachine.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Element.hpp"
#include "UI/Hosting.hpp"
#include "UI/Presentation.hpp"
#include "UI/ToolTips.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;

bool holdsText(const detail::Element& e, const std::string& text) {
    if (e.facts.text == text) return true;
    bool found = false;
    // The visit cannot be stopped early, but once the text is found the short circuit keeps the
    // remaining children from being searched.
    e.forEachChild([&](detail::Element& c) { found = found || holdsText(c, text); });
    return found;
}

// A root in a 200 × 100 panel whose top left is at (100, 600) on the simulated screen: a point (x, y) of the
// root is (100 + x, 600 - y) there.
struct ToolTipFixture {
    Input in;
    // Built on the loop inside `in`, so it must be declared after it; members are destroyed in
    // reverse order, which takes the machine down before its loop.
    platform::sim::SimMachine sim { in.loop };
    std::shared_ptr<platform::Panel> host;

    explicit ToolTipFixture(View view) : in(std::move(view), { 200, 100 }) {
        platform::PanelConfiguration config;
        // The rectangle's origin is its bottom left corner, so y = 500 with a height of 100 puts
        // the top edge at 600.
        config.contentRect = { 100, 500, 200, 100 };
        host = sim.panels.makePanel(config);
        host->orderFrontRegardless();
        in.root().setHostPanel(host);
        in.root().setEnvironment(withPlatformServices({}, sim.services()));
        in.loop.runUntilIdle();
    }
    // The root goes first, while the host panel and the simulated services it was given still
    // exist.
    ~ToolTipFixture() { in.destroyRoot(); }

    // The pointer rests at `p` of the root, as the platform reports it too.
    void rest(Point p) {
        // The platform's pointer moves before the root hears of it, so both agree by the time the
        // root handles the move. Root point (20, 20) is screen point (120, 580).
        sim.events.warpTo({ 100 + p.x, 600 - p.y });
        in.move(p);
    }
    std::shared_ptr<platform::Panel> tip() const { return host->childWindows().empty() ? nullptr : host->childWindows()[0]; }
    bool shows(const std::string& text) const {
        // Gives false when there is no tip and also when the child panel's content is not a Root.
        auto root = tip() ? std::dynamic_pointer_cast<Root>(tip()->content()) : nullptr;
        return root && holdsText(*root->rootElement(), text);
    }
};

// Left half "Outer" with "Inner" on its top left quarter; the right half has no help.
View helpRow() {
    return HStack(0, {
        ZStack(Alignment::topLeading, {
            Color::red.frame(size(100, 100)),
            Color::blue.frame(size(50, 50)).help("Inner"),
        }).help("Outer"),
        Color::green.frame(size(100, 100)),
    });
}

TEST(ToolTip, ShowsTheDeepestHelpOnceThePointerRestsAndGoesWhenItLeaves) {
    ToolTipFixture f(helpRow());
    f.rest({ 20, 20 });
    f.in.loop.advance(detail::toolTipDelay - 0.01);
    EXPECT_FALSE(f.tip()) << "not before the pointer rested long enough";
    f.rest({ 30, 25 });
    // The wait runs from the first rest: the remaining 0.01 completes it. Had the move to (30, 25)
    // restarted it, no tip would show yet.
    f.in.loop.advance(0.01);
    ASSERT_TRUE(f.tip()) << "moving on the same view keeps the wait";
    EXPECT_TRUE(f.shows("Inner"));
    EXPECT_TRUE(f.tip()->ignoresMouseEvents());
    EXPECT_FALSE(f.tip()->canBecomeKeyWindow());
    const Rect frame = f.tip()->frame();
    EXPECT_EQ(frame.minX(), 100 + 30) << "where the pointer rests when it shows";
    // Works out to 555: the pointer is at 575 on the screen and the tip's top edge hangs 20 points
    // lower.
    EXPECT_EQ(frame.maxY(), 600 - 25 - 20) << "hanging below the pointer";

    f.rest({ 70, 70 });
    EXPECT_FALSE(f.tip()) << "another view's help waits again";
    f.in.loop.advance(detail::toolTipDelay);
    EXPECT_TRUE(f.shows("Outer"));
    f.rest({ 150, 50 });
    EXPECT_FALSE(f.tip()) << "no help under the pointer";
    f.in.loop.advance(detail::toolTipDelay * 3);
    EXPECT_FALSE(f.tip());
}

TEST(ToolTip, APressTheWheelOrAKeyDismissesItUntilThePointerReachesAnotherView) {
    for (const char* how : { "press", "wheel", "key" }) {
        ToolTipFixture f(helpRow());
        f.rest({ 20, 20 });
        f.in.loop.advance(detail::toolTipDelay);
        ASSERT_TRUE(f.tip()) << how;
        // All three happen without leaving "Inner", so it is the input that takes the tip away and
        // not a change of view.
        if (std::string(how) == "press") f.in.click({ 20, 20 });
        else if (std::string(how) == "wheel") f.in.wheel({ 20, 20 }, 0, 3);
        else f.in.key(keyCode::escape);
        EXPECT_FALSE(f.tip()) << how;
        f.rest({ 25, 25 });
        f.in.loop.advance(detail::toolTipDelay * 2);
        EXPECT_FALSE(f.tip()) << how << ": still on the view it was dismissed on";
        // Passing over "Outer" ends the dismissal; coming back then starts a full new wait.
        f.rest({ 70, 70 });
        f.rest({ 20, 20 });
        f.in.loop.advance(detail::toolTipDelay);
        EXPECT_TRUE(f.shows("Inner")) << how << ": back after leaving and returning";
    }
}

// A dock's column of icons: a tip beside the icon, outside the column, covers none of the others.
TEST(ToolTip, InAColumnPlacedBesideItsItemTheTipCoversNoOtherItem) {
    for (const auto placement : { HelpPlacement::leading, HelpPlacement::trailing }) {
        Views icons;
        for (int i = 0; i < 4; ++i) icons.push_back(Color::blue.frame(size(24, 24)).help("Icon " + std::to_string(i)));
        // The column stands near the edge away from the tip, at 150 for a tip on its left and at
        // 10 for one on its right.
        const double x = placement == HelpPlacement::leading ? 150 : 10;
        ToolTipFixture f(ZStack(Alignment::topLeading, { Color::clear.frame(size(200, 100)),
                                                          VStack(0, std::move(icons)).environment<HelpPlacementKey>(placement).padding(Edge::leading, x).padding(Edge::top, 2) }));
        // The middle of the second icon: 2 points of padding, one icon of 24 and half of the next,
        // 38 points down.
        f.rest({ x + 12, 2 + 24 + 12 });
        f.in.loop.advance(detail::toolTipDelay);
        ASSERT_TRUE(f.shows("Icon 1"));
        const Rect tip = f.tip()->frame();
        // The column in screen coordinates: x from 100 + x, y down from 600 - 2.
        const Rect column { 100 + x, 600 - 2 - 96, 24, 96 };
        EXPECT_FALSE(tip.intersects(column)) << "beside the column";
        EXPECT_NEAR(tip.midY(), 600 - 2 - 36, 0.5) << "level with its icon";
        // For the trailing case the column ends at 100 + 10 + 24 = 134, so the tip starts at 140.
        // In the leading case it ends at 250 - 6 = 244.
        if (placement == HelpPlacement::trailing) EXPECT_EQ(tip.minX(), column.maxX() + 6);
        else EXPECT_EQ(tip.maxX(), column.minX() - 6);
    }
}

TEST(ToolTip, FollowsWhatTheViewSaysAndGoesWithIt) {
    // Modes 0 and 1 differ only in their help text, so a tip can be reworded; mode 2 has no help
    // at all.
    auto content = [](int mode) -> View {
        if (mode == 2) return Color::red.frame(size(200, 100));
        return Color::red.frame(size(200, 100)).help(mode == 0 ? "Press and hold to arrange sections" : "Drag to move Now Playing");
    };
    ToolTipFixture f(content(0));
    f.rest({ 40, 40 });
    f.in.loop.advance(detail::toolTipDelay);
    ASSERT_TRUE(f.shows("Press and hold to arrange sections"));
    const double top = f.tip()->frame().maxY();
    f.in.root().setContent(content(1));
    // The pointer has not moved and no delay is advanced, so the new wording must reach the tip
    // already showing.
    f.in.loop.runUntilIdle();
    EXPECT_TRUE(f.shows("Drag to move Now Playing")) << "reworded in place";
    EXPECT_EQ(f.tip()->frame().maxY(), top);
    f.in.root().setContent(content(2));
    f.in.loop.runUntilIdle();
    EXPECT_FALSE(f.tip()) << "its view lost the help";
}

TEST(ToolTip, ADisabledControlStillSaysWhyInItsTip) {
    int deletes = 0;
    // help() is applied outside disabled(), so it wraps the disabled button.
    ToolTipFixture f(View(Button("Delete", [&] { ++deletes; })).frame(size(200, 100)).disabled().help("Keep at least one page"));
    f.rest({ 100, 50 });
    f.in.loop.advance(detail::toolTipDelay);
    EXPECT_TRUE(f.shows("Keep at least one page"));
    f.in.click({ 100, 50 });
    EXPECT_EQ(deletes, 0);
}

TEST(ToolTip, APointerThatLeftThePanelBeforeTheWaitEndedGetsNone) {
    ToolTipFixture f(helpRow());
    f.rest({ 20, 20 });
    // Panels hear of no leaving: only the platform's pointer says so.
    f.sim.events.warpTo({ 20, 20 });
    // Screen point (20, 20) is outside the host, which spans 100 to 300 by 500 to 600, while the
    // root still believes the pointer is at its own (20, 20). No tip may appear on the strength of
    // that old position.
    f.in.loop.advance(detail::toolTipDelay);
    EXPECT_FALSE(f.tip());
}

}
}

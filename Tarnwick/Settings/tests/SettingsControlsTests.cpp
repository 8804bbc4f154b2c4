/*
 * Checks the settings controls at two levels: pure geometry, colour and text functions against
 * tables of numbers, and live views or hover logic driven through a simulated machine. The
 * segmented control tests lay out a real view, send it pointer events and observe the result
 * through a binding that counts its writes. The disclosure tests move a simulated pointer and
 * advance a virtual clock, so delays of fractions of a second are exact and nothing waits. In
 * those tests the order of steps matters, because expanding a section, moving the pointer and
 * scrolling each influence whether a later hover may open one.
 */
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/FallbackTextShaper.hpp"
#include "Platform/FontNaming.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsPane.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Core = SettingsSegmentedControlCore;

// Measures each label as the width the test gives it, and names its face.
class TableShaper final : public platform::FallbackTextShaper, public platform::FontNaming {
public:
    // Labels missing from this map fall back to the base shaper's width.
    std::map<std::string, double> widths;
    // Mutable because advance is const. The count tells a cache hit from a second measurement that
    // returns the same width.
    mutable int measured { 0 };
    // Changing the name stands for switching fonts: the widths stay equal, so only the cache key
    // can differ.
    std::string name { "Table Sans" };
    double advance(std::string_view text, const platform::Font& font) const override {
        ++measured;
        const auto it = widths.find(std::string(text));
        return it != widths.end() ? it->second : FallbackTextShaper::advance(text, font);
    }
    std::string fontName(const platform::Font&) const override { return name; }
};

TEST(SettingsSegmentLabelWidths, OneMeasurementPerDistinctLabelListAndFont) {
    TableShaper shaper;
    shaper.widths = { { "Off", 20 }, { "Fast", 40.2 }, { "Slow", 31 } };
    // The cache is shared by the whole process and other tests may have filled it, so sizes are
    // compared with this starting value.
    const std::size_t before = SettingsSegmentLabelWidths::cache().size();
    // The widest label is 40.2, and rounding up to 41 keeps it from being cut off.
    EXPECT_EQ(SettingsSegmentLabelWidths::widest({ "Off", "Fast", "Slow" }, shaper), 41) << "rounded up";
    const int measured = shaper.measured;
    EXPECT_EQ(SettingsSegmentLabelWidths::widest({ "Off", "Fast", "Slow" }, shaper), 41);
    EXPECT_EQ(shaper.measured, measured) << "the second control only looks up";
    EXPECT_EQ(SettingsSegmentLabelWidths::cache().size(), before + 1);
    EXPECT_EQ(SettingsSegmentLabelWidths::widest({ "Off", "Slow" }, shaper), 31) << "another list: another entry";
    shaper.name = "Other Face";
    EXPECT_EQ(SettingsSegmentLabelWidths::widest({ "Off", "Fast", "Slow" }, shaper), 41);
    // The three entries are the full list, the shorter list, and the full list again under the
    // other font name.
    EXPECT_EQ(SettingsSegmentLabelWidths::cache().size(), before + 3) << "the font name is part of the key; old entries stay";
    EXPECT_EQ(SettingsSegmentLabelWidths::widest({}, shaper), 0);
}

// Width is the segments plus a gap of 2 between neighbours plus the padding, 8 for regular and 6
// for compact. With a widest label of 41 a segment is 65, so three regular ones take 3 * 65 + 2 *
// 2 + 8 = 207. A label of 10 would give 34, which the minimum raises to 56. A count of zero is
// sized as one segment.
TEST(SettingsSegmentedControl, IntrinsicSizes) {
    struct Case {
        const char* name;
        std::size_t count;
        double widest;
        Core::Density density;
        Size expected;
    };
    const Case cases[] = {
        { "empty regular: one empty segment", 0, 0, Core::Density::regular, { 64, 32 } },
        { "empty compact", 0, 0, Core::Density::compact, { 62, 28 } },
        { "short labels still 56", 2, 10, Core::Density::regular, { 2 * 56 + 2 + 8, 32 } },
        { "three segments of 65", 3, 41, Core::Density::regular, { 207, 32 } },
        { "compact, three of 65", 3, 41, Core::Density::compact, { 3 * 65 + 4 + 6, 28 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double segment = Core::segmentWidthFor(c.widest);
        EXPECT_EQ(Core::intrinsicSize(c.count, segment, c.density), c.expected);
        // The inverse calculation must return the same segment: (207 - 8 - 4) / 3 = 65. Otherwise
        // a control given its intrinsic size would draw segments of another width.
        EXPECT_DOUBLE_EQ(Core::segmentWidthIn(c.expected.width, c.count, c.density), segment) << "inside its own frame";
    }
}

// Offsets are measured from the first segment. From index 1 a drag of 500 would reach 567, and is
// held at the last segment's 134.
TEST(SettingsSegmentedControl, PillOffsetAndTargetClampAtBothEnds) {
    const double p = 67;  // segment 65 + gap 2
    EXPECT_EQ(Core::pillOffset(1, 500, p, 3), 2 * p);
    EXPECT_EQ(Core::pillOffset(1, -500, p, 3), 0);
    EXPECT_EQ(Core::pillOffset(0, 10, p, 1), 0) << "a single segment does not move";
    // Exactly half a pitch already belongs to the next segment, while 0.49 still falls back to the
    // first.
    EXPECT_EQ(Core::nearestIndex(p * 0.5, p, 3), 1) << "halves away from zero";
    EXPECT_EQ(Core::nearestIndex(p * 0.49, p, 3), 0);
    EXPECT_EQ(Core::nearestIndex(10 * p, p, 3), 2);
    EXPECT_EQ(Core::nearestIndex(-10 * p, p, 3), 0);
}

enum class Speed { slow, medium, fast };

struct SegmentedHarness : platform::test::SimFixture {
    Speed chosen { Speed::medium };
    // Counts setter calls, since writing the value already chosen cannot be seen in chosen itself.
    int writes { 0 };
    std::unique_ptr<LaidOutView> show(bool enabled = true) {
        // The binding captures this fixture, so the returned view must not outlive it; the tests
        // hold it in a local that is destroyed first.
        const ui::Binding<Speed> binding([this] { return chosen; }, [this](Speed s) {
            chosen = s;
            ++writes;
        });
        const auto name = [](const Speed& s) {
            return std::string(s == Speed::slow ? "Slow" : s == Speed::medium ? "Medium" : "Fast");
        };
        ui::View control = SettingsSegmentedControl<Speed>({ Speed::slow, Speed::medium, Speed::fast }, name, binding, "Speed");
        return std::make_unique<LaidOutView>(control.disabled(!enabled), ui::ProposedSize {}, ui::Environment {}, nullptr,
                                             &loop.main());
    }
    static Point centre(const Rect& r) { return { r.midX(), r.midY() }; }
};

TEST_F(SegmentedHarness, ClicksSelectAndTheScrubCommitsClampedAtTheEnds) {
    auto view = show();
    view->click(centre(view->frameOf(text("Fast"))));
    EXPECT_EQ(chosen, Speed::fast);
    // Lets the view take up the new selection before the next press, which has to land on the pill
    // in its new place.
    view->root().update();

    // Drag the pill (now on Fast) far before the first segment: the first value.
    const Point pill = centre(view->frameOf(text("Fast")));
    view->down(pill);
    // The drag ends far outside the control, so the result shows the clamping and not a hit on
    // some segment.
    view->drag({ pill.x - 400, pill.y });
    view->up({ pill.x - 400, pill.y });
    EXPECT_EQ(chosen, Speed::slow);
    view->root().update();

    const Point onSlow = centre(view->frameOf(text("Slow")));
    view->down(onSlow);
    view->drag({ onSlow.x + 900, onSlow.y });
    view->up({ onSlow.x + 900, onSlow.y });
    EXPECT_EQ(chosen, Speed::fast) << "beyond the last: the last value";
    view->root().update();

    // Only the writes of the following click are to be counted.
    writes = 0;
    const Point again = centre(view->frameOf(text("Fast")));
    view->click(again);
    EXPECT_EQ(chosen, Speed::fast);
    EXPECT_EQ(writes, 1) << "a press on the pill that never moves writes the same value again";
}

// Both the value and the write count are checked, because a control that wrote Medium again would
// leave the value looking untouched.
TEST_F(SegmentedHarness, ADisabledControlIsDimmedAndIgnoresDrags) {
    auto view = show(false);
    const double opacity = view->get(text("Medium")).opacity();
    EXPECT_GT(opacity, 0);
    // The small tolerance absorbs rounding when opacities are multiplied.
    EXPECT_LE(opacity, 0.45 + 1e-9) << "dimmed to 45 % at least";
    const Point pill = centre(view->frameOf(text("Medium")));
    view->down(pill);
    view->drag({ pill.x + 300, pill.y });
    view->up({ pill.x + 300, pill.y });
    EXPECT_EQ(chosen, Speed::medium);
    EXPECT_EQ(writes, 0);
}

// The two fallbacks differ: without a matching appearance name a colour takes its light value,
// while an environment with no colour scheme set gives the white divider, not the black one used
// for light.
TEST(SettingsPalette, TwoAppearanceColoursFollowTheBestMatch) {
    const auto& failure = SettingsPalette::shared().failure;
    EXPECT_EQ(failure.resolved(platform::AppearanceName::darkAqua), ui::Color(1.0, 0.482, 0.447));
    EXPECT_EQ(failure.resolved(platform::AppearanceName::aqua), ui::Color(0.722, 0.043, 0));
    EXPECT_EQ(failure.resolved(std::nullopt), failure.light) << "no match: the light value";
    ui::Environment light;
    light.set<ui::ColorSchemeKey>(ui::ColorScheme::light);
    EXPECT_EQ(SettingsPalette::shared().divider.in(light), ui::Color::black.opacity(0.185));
    EXPECT_EQ(SettingsPalette::shared().divider.in(ui::Environment {}), ui::Color::white.opacity(0.175));
    EXPECT_EQ(SettingsSelectionGlass::tint(true, 0.3), ui::Color(0.72, 0.48, 1.0, 0.3)) << "setup accent whatever the system's";
}

// In device pixels the expected thicknesses are 1, 1, 1, 2 and 1. The line grows with the factor
// only in whole pixels, and at factor 0.75 it still keeps one pixel and does not vanish.
TEST(SettingsFlatDivider, CoversWholeDevicePixels) {
    struct Case {
        double factor, displayScale, thickness;
    };
    const Case cases[] = { { 1, 2, 0.5 }, { 1, 1, 1 }, { 1.25, 2, 0.5 }, { 1.5, 2, 1 }, { 0.75, 1, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " at " << c.displayScale);
        EXPECT_DOUBLE_EQ(SettingsFlatDivider::thickness(c.factor, c.displayScale), c.thickness);
    }
    // At scale 2, 10.3 lies at pixel 20.6; the nearest whole pixel is 21, which is 10.5, so the
    // shift is 0.2.
    EXPECT_DOUBLE_EQ(10.3 + SettingsFlatDivider::pixelShift(10.3, 2), 10.5);
    // At factor 1 the hairline stays 0.7 and is not rounded, although that is 1.4 pixels at scale
    // 2. Rounding shows in the scaled case below.
    EXPECT_DOUBLE_EQ(settingsHairline({ 1, 2 }), 0.7);
    EXPECT_DOUBLE_EQ(settingsHairline({ 1.25, 2 }), 1.0) << "0.7 × 1.25 × 2 = 1.75 rounds to 2 pixels";
}

// An edge fades when more than 2 points are hidden beyond it. With 400 of content in a container
// of 100 the scroll range is 300, so an offset of 299 leaves 1 hidden at the end and that edge
// stays sharp. The top inset is added to the offset: -20 + 20 = 0 counts as resting at the start.
TEST(ScrollEdgeFade, EdgesFadeOnlyWhereContentIsHidden) {
    struct Case {
        const char* name;
        double offset, inset, content, container;
        ScrollEdgeFadeModifier::ClippedEdges expected;
    };
    const Case cases[] = {
        { "overflow of 2 never fades", 1, 0, 102, 100, { false, false } },
        { "at the start only the end fades", 0, 0, 400, 100, { false, true } },
        { "in the middle both fade", 150, 0, 400, 100, { true, true } },
        { "within 2 of the end only the start", 299, 0, 400, 100, { true, false } },
        { "an inset at rest does not fade the start", -20, 20, 400, 100, { false, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScrollGeometry g;
        g.contentOffset = { 0, c.offset };
        g.contentInsets.top = c.inset;
        g.contentSize = { 100, c.content };
        g.containerSize = { 100, c.container };
        EXPECT_EQ(ScrollEdgeFadeModifier::edges(g, ui::Axis::vertical), c.expected);
    }
}

TEST(SettingsPane, ContentHeightIsReportedAtFactorOne) {
    // The measured height already includes the factor, so it is divided out: 500 / 1.25 = 400.
    EXPECT_DOUBLE_EQ(SettingsPane::unscaledContentHeight(500, 1.25), 400);
    EXPECT_DOUBLE_EQ(SettingsPane::unscaledContentHeight(500, 1), 500);
}

TEST(SettingsInfoAndWarningButtons, SpokenTexts) {
    EXPECT_EQ(SettingsInfoButton::accessibilityLabelFor(std::nullopt), "More information");
    EXPECT_EQ(SettingsInfoButton::accessibilityLabelFor(std::string("Clock")), "About Clock");
    SettingsWarningConfiguration none { "Calls", {}, "Needs access" };
    EXPECT_EQ(none.summary(), "Calls: Needs access");
    // Without actions the joined titles are an empty string, with no stray separator.
    EXPECT_EQ(none.actionTitles(), "");
    SettingsWarningConfiguration two { "Calls", { { "a", "gear", "Open Settings", "", SettingsRowTone::attention, {} },
                                                  { "b", "arrow", "Relaunch", "", SettingsRowTone::setting, {} } },
                                       "Needs access" };
    EXPECT_EQ(two.actionTitles(), "Open Settings, Relaunch");
}

struct SettingsRowsFixture : platform::test::SimFixture {
    std::unique_ptr<LaidOutView> show(ui::View view, Size size = { 400, 300 }) {
        return std::make_unique<LaidOutView>(std::move(view), ui::ProposedSize(size.width, size.height), ui::Environment {},
                                             nullptr, &loop.main());
    }
};

// The wrapped action closes the popover through the binding at once and leaves the real work to a
// later turn of the run loop.
TEST_F(SettingsRowsFixture, AWarningActionRunsOnlyAfterThePopoverClosed) {
    bool showing = true;
    // Starts as true, so the false expected at the end can only have been recorded by the action
    // itself.
    bool shownWhenRun = true;
    int ran = 0;
    const ui::Binding<bool> binding([&] { return showing; }, [&](bool v) { showing = v; });
    const auto row = SettingsWarningButton::closingAction(binding, [&] {
        ++ran;
        shownWhenRun = showing;
    });
    row();
    EXPECT_FALSE(showing);
    EXPECT_EQ(ran, 0) << "never while the popover is on screen";
    loop.runUntilIdle();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(shownWhenRun);
}

TEST_F(SettingsRowsFixture, ACardRowIsAtLeast52HighAndABareOneShowsOnlyTitleAndControl) {
    auto bare = show(SettingsCardRow { .title = "Title", .trailing = ui::Text("Control") });
    EXPECT_GE(bare->frameOf(text("Title")).height(), 0);
    EXPECT_GE(bare->size().height, 52);
    EXPECT_FALSE(bare->find(ui::testing::symbol("info.circle")));
    // Asking for the Bluetooth logo has no effect on a row that was given no icon.
    auto noIcon = show(SettingsCardRow { .title = "Radio", .usesBluetoothLogo = true, .trailing = ui::Text("x") });
    EXPECT_FALSE(noIcon->find(ui::testing::symbol("bluetooth"))) << "no icon: no symbol at all";
}

// The disclosure's hover rules on the virtual clock.
struct DisclosureHover : ::testing::Test {
    // Declared before the machine, which takes it by reference and so has to be destroyed first.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    SettingsSectionDisclosure disclosure;
    void SetUp() override { sim.events.warpTo({ 100, 100 }); }
    // Moves about 71 points, well past the 6 points within which a pointer counts as still.
    void moveFar() {
        const auto p = sim.events.mouseLocation();
        sim.events.warpTo({ p.x + 50, p.y + 50 });
    }
};

TEST_F(DisclosureHover, RestingOpensAfterTheDelayAndLeavingEarlyCancels) {
    disclosure.expand("Sound");
    // One second outlasts the 0.3 s guard that follows each change of the open section.
    loop.advance(1);
    moveFar();
    disclosure.hoverChanged("Display", true);
    // The two advances straddle the delay of 0.16 s: still closed at 0.15 and open at 0.17.
    loop.advance(0.15);
    EXPECT_EQ(disclosure.expandedTitle.get(), "Sound");
    loop.advance(0.02);
    EXPECT_EQ(disclosure.expandedTitle.get(), "Display") << "opened after 0.16 s, folding the other";

    loop.advance(1);
    moveFar();
    disclosure.hoverChanged("Sound", true);
    loop.advance(0.1);
    disclosure.hoverChanged("Sound", false);
    // Waits well past the original delay, so an opening that had not been cancelled would show by
    // now.
    loop.advance(0.5);
    EXPECT_EQ(disclosure.expandedTitle.get(), "Display") << "left within the delay";
    disclosure.hoverChanged("Display", true);
    disclosure.hoverChanged("Display", false);
    EXPECT_EQ(disclosure.expandedTitle.get(), "Display") << "leaving never folds";
}

// Each row prepares one obstacle and then the pointer enters B. Every arrangement expands A
// itself, so the time and pointer position of the last change are known.
TEST_F(DisclosureHover, GuardsAfterAChangeAScrollAndAStillPointer) {
    struct Case {
        const char* name;
        std::function<void(DisclosureHover&)> arrange;
        bool opens;
    };
    const Case cases[] = {
        { "within 0.3 s of the last change", [](DisclosureHover& t) { t.disclosure.expand("A"); t.loop.advance(0.2); t.moveFar(); }, false },
        { "after 0.3 s with a moved pointer", [](DisclosureHover& t) { t.disclosure.expand("A"); t.loop.advance(0.31); t.moveFar(); }, true },
        { "the pointer within 6 points of the last change", [](DisclosureHover& t) {
              t.disclosure.expand("A");
              t.loop.advance(1);
              const auto p = t.sim.events.mouseLocation();
              // 4 points on both axes is a distance of about 5.7, just inside the limit of 6.
              t.sim.events.warpTo({ p.x + 4, p.y + 4 });
          }, false },
        { "within 0.35 s of a scroll", [](DisclosureHover& t) {
              t.disclosure.expand("A");
              t.loop.advance(1);
              t.moveFar();
              // The scroll is dated 0.3 s back, inside the 0.35 s guard, while the other
              // conditions for opening are met.
              t.disclosure.lastScrollAt = Clock::uptime() - 0.3;
          }, false },
        { "a scroll during the wait", [](DisclosureHover& t) {
              t.disclosure.expand("A");
              t.loop.advance(1);
              t.moveFar();
              // Starts the wait here, so that the scroll falls 0.1 s into the 0.16 s delay. The
              // opening must check for scrolls again when it comes due, not just when the hover
              // begins.
              t.disclosure.hoverChanged("B", true);
              t.loop.advance(0.1);
              t.disclosure.lastScrollAt = Clock::uptime();
          }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        disclosure.collapseAll();
        // Clears what the previous row left behind, so that entering B counts as a new hover.
        disclosure.hoveredTitle.reset();
        // A time so far in the past that no scroll guard can apply.
        disclosure.lastScrollAt = -1e300;
        c.arrange(*this);
        disclosure.hoverChanged("B", true);
        // Longer than the 0.16 s delay, so a permitted opening has happened by the check.
        loop.advance(0.2);
        EXPECT_EQ(disclosure.expandedTitle.get() == std::optional<std::string>("B"), c.opens);
        disclosure.hoverChanged("B", false);
    }
}

// The first hover installs the monitor, and leaving a row does not remove it; only the explicit
// stop does. Counts are relative to the start, since the machine may have other monitors.
TEST_F(DisclosureHover, TheScrollMonitorLivesOnlyWhileAPageShows) {
    const auto before = sim.events.localMonitorCount();
    disclosure.hoverChanged("A", true);
    disclosure.hoverChanged("A", false);
    disclosure.hoverChanged("B", true);
    EXPECT_EQ(sim.events.localMonitorCount(), before + 1) << "installed once";
    disclosure.stopScrollMonitor();
    EXPECT_EQ(sim.events.localMonitorCount(), before);
}

TEST_F(DisclosureHover, TheAccessibleToggleOpensAndFoldsAndCancelsAPendingOpening) {
    // The moved pointer and the elapsed second keep the hover guards from blocking B, so that
    // there is a pending opening to cancel.
    moveFar();
    loop.advance(1);
    disclosure.hoverChanged("B", true);
    disclosure.toggleAnimated("A");
    EXPECT_EQ(disclosure.expandedTitle.get(), "A");
    // Far beyond the 0.16 s after which B would otherwise have opened and folded A.
    loop.advance(0.5);
    EXPECT_EQ(disclosure.expandedTitle.get(), "A") << "the pending opening was cancelled";
    disclosure.toggleAnimated("A");
    EXPECT_EQ(disclosure.expandedTitle.get(), std::nullopt);
}

}
}

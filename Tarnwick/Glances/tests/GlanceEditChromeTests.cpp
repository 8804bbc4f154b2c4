/*
 * Checks the parts around the widgets: the outline and dimmed face used while editing, and the
 * carousel's footer with its page dots and toggle. Scale, display density and colour scheme reach
 * the views through the environment, so each case sets them there. What is drawn is read from a
 * recorded canvas, what is announced from the accessibility tree, and what is clickable from
 * simulated clicks that fill counters in the test. Those counters are captured by reference and
 * must outlive the views.
 */
#include <gtest/gtest.h>

#include <variant>

#include "Tarnwick/Glances/GlanceCarouselFooter.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using Kind = platform::sim::RecordingCanvas::Kind;

ui::Environment chromeEnvironment(double factor, double displayScale = 2, ui::ColorScheme scheme = ui::ColorScheme::dark) {
    return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, displayScale }).with<ui::ColorSchemeKey>(scheme);
}

// At factor 1 the width is left as it is. Otherwise width × factor × display scale is rounded to
// whole pixels, at least one, and divided by the display scale: 1.2 × 1.05 × 2 = 2.52 becomes 3
// pixels, or 1.5 points. At factor 0.1 the 0.24 pixels are raised to 1, or 0.5 points.
TEST(GlanceWidgetEditChrome, LineWidthSnapsToWholeDevicePixels) {
    struct Case {
        double width, factor, displayScale, expected;
    };
    for (const Case c : { Case { 1.2, 1, 2, 1.2 }, Case { 1.2, 1.05, 2, 1.5 }, Case { 1.2, 1.25, 2, 1.5 },
                          Case { 1.2, 0.1, 2, 0.5 }, Case { 1.2, 1.25, 1, 2 }, Case { 0.7, 1.25, 2, 1 },
                          // 1.4 × 1.25 × 2 = 3.5 rounds half away from zero.
                          Case { 1.4, 1.25, 2, 2 } })
        EXPECT_DOUBLE_EQ(glancePixelSnappedLineWidth(c.width, c.factor, c.displayScale), c.expected)
            << c.width << " at " << c.factor << " on " << c.displayScale;
}

// Gives null for no stroke as well as for several, so callers must check it before reading. They
// also keep the canvas in a local while they use the result.
const platform::sim::RecordingCanvas::Command* onlyStroke(const platform::sim::RecordingCanvas& canvas) {
    const auto strokes = canvas.commands(Kind::stroke);
    return strokes.size() == 1 ? strokes.front() : nullptr;
}

TEST(GlanceWidgetEditChrome, SelectionOutlineOpacityFollowsSchemeAndSelection) {
    struct Case {
        bool selected;
        ui::ColorScheme scheme;
        double alpha;
    };
    for (const Case c : { Case { true, ui::ColorScheme::dark, 0.32 }, Case { true, ui::ColorScheme::light, 0.2 },
                          Case { false, ui::ColorScheme::dark, 0 } }) {
        LaidOutView outline(ui::View(GlanceWidgetEditSelection { c.selected, 14 }).frame(ui::size(100, 150)), {},
                            chromeEnvironment(1, 2, c.scheme));
        const auto canvas = outline.record();
        // Adding up alpha times opacity lets an outline that is missing and one that is fully
        // transparent both count as 0.
        double drawn = 0;
        for (const auto* s : canvas.commands(Kind::stroke))
            drawn += std::get<platform::Color>(*s->paint).alpha * s->opacity;
        // Primary is white in dark, black in light; only the opacity is the outline's own.
        EXPECT_NEAR(drawn, c.alpha, 1e-9) << c.selected;
        // Present or not, it never takes a click.
        EXPECT_FALSE(outline.hitTest({ 50, 1 }));
    }
}

TEST(GlanceWidgetEditChrome, SelectionOutlineStrokesInsideItsFrameAtTheSnappedWidth) {
    for (const double factor : { 1.0, 1.25 }) {
        LaidOutView outline(ui::View(GlanceWidgetEditSelection { true, 16 }).frame(ui::size(100 * factor, 150 * factor)),
                            {}, chromeEnvironment(factor));
        const auto canvas = outline.record();
        const auto* s = onlyStroke(canvas);
        ASSERT_NE(s, nullptr);
        const double line = factor == 1 ? 1.2 : 1.5;
        EXPECT_DOUBLE_EQ(s->strokeStyle.lineWidth, line);
        EXPECT_TRUE(s->strokeStyle.dash.empty());
        // Inset by half the line, so the outer edge of the stroke meets the frame.
        EXPECT_NEAR(s->path.boundingRect().minX(), line / 2, 1e-9);
        EXPECT_NEAR(s->path.boundingRect().maxX(), 100 * factor - line / 2, 1e-9);
    }
}

// Copies the editing flag out of the environment when its body is evaluated. The body is const, so
// the result goes through a pointer, which must stay valid as long as the view.
struct EditingProbe {
    bool* seen;
    ui::View body(const ui::Environment& env) const {
        *seen = env.get<GlanceWidgetEditingKey>();
        return ui::View();
    }
};

TEST(GlanceWidgetEditChrome, EditingFaceDimsDisablesAndSilencesTheWidgetButtons) {
    for (const bool editing : { false, true }) {
        int taps = 0;
        bool seenEditing = false;
        auto button = ui::View(GlanceWidgetButton { ui::Text("Play").frame(ui::size(80, 40)), [&] { ++taps; } });
        auto probe = ui::View(EditingProbe { &seenEditing });
        Input widget(glanceWidgetEditingFace(ui::VStack(0, { button, probe }), editing), { 80, 60 });
        EXPECT_EQ(seenEditing, editing);
        EXPECT_NEAR(widget.get(text("Play")).opacity(), editing ? 0.78 : 1, 1e-9);
        // The same click is made in both modes, so the missing tap while editing comes from the
        // face and not from the position.
        widget.click(widget.frameOf(text("Play")).center());
        EXPECT_EQ(taps, editing ? 0 : 1) << editing;
    }
}

TEST(GlanceWidgetEditChrome, ButtonStyleShowsOnlyTheLabelWhileEditing) {
    // Even reached past the face, a styled button draws no pressed look while editing.
    const auto label = ui::Text("Skip");
    // The last value marks the button as pressed, which would show in the opacity if the style did
    // not ignore it while editing.
    const auto edited = GlanceWidgetButtonStyle { true }.makeBody({ label, ui::ButtonRole::none, true });
    LaidOutView shown(edited);
    EXPECT_NEAR(shown.get(text("Skip")).opacity(), 1, 1e-9);
    int taps = 0;
    Input plain(ui::View(GlanceWidgetButton { ui::Text("Skip").frame(ui::size(60, 30)), [&] { ++taps; } }), { 60, 30 });
    plain.click({ 30, 15 });
    EXPECT_EQ(taps, 1);
}

struct FooterTaps {
    std::vector<int> selected;
    int toggles { 0 };
};

GlanceCarouselFooter footer(FooterTaps& taps, int count, int selected, bool expanded, bool toggle) {
    return { count, selected, expanded, toggle, [&taps](int i) { taps.selected.push_back(i); }, [&taps] { ++taps.toggles; } };
}

// Dots appear while collapsed, one per page, even for a single page. The toggle needs both
// permission and more than one page, so a count of 1 or 0 hides it although it is allowed. When
// expanded the dots go, and the chevron points up.
TEST(GlanceCarouselFooter, ShowsDotsSeparatorAndToggleByMode) {
    struct Case {
        int count, selected;
        bool expanded, toggle;
        int dots;
        const char* symbol;  // the toggle's, or none
    };
    for (const Case c : { Case { 1, 0, false, true, 1, nullptr }, Case { 3, 1, false, true, 3, "chevron.down" },
                          Case { 3, 1, false, false, 3, nullptr }, Case { 3, 1, true, true, 0, "chevron.up" },
                          Case { 3, 1, true, false, 0, nullptr }, Case { 0, 0, false, true, 0, nullptr } }) {
        FooterTaps taps;
        LaidOutView row(footer(taps, c.count, c.selected, c.expanded, c.toggle), {}, chromeEnvironment(1));
        const auto tree = ui::accessibilityTree(row.root());
        // Dots are counted by their spoken labels, which also checks that the numbering starts at
        // 1 and names the total.
        int dots = 0;
        for (int i = 1; i <= c.count; ++i)
            if (tree.find("Page " + std::to_string(i) + " of " + std::to_string(c.count))) ++dots;
        EXPECT_EQ(dots, c.dots) << c.count << c.expanded << c.toggle;
        EXPECT_EQ(row.find(symbol("chevron.down")).has_value(), c.symbol && std::string(c.symbol) == "chevron.down");
        EXPECT_EQ(row.find(symbol("chevron.up")).has_value(), c.symbol && std::string(c.symbol) == "chevron.up");
        // The separator is a 1 × 6 bar, drawn only beside the toggle.
        const auto canvas = row.record();
        int bars = 0;
        for (const auto* f : canvas.commands(Kind::fill))
            if (f->bounds.width() == 1 && f->bounds.height() == 6) ++bars;
        // The bar divides dots from toggle, so it is absent when expanded, where there are no dots
        // to divide off.
        EXPECT_EQ(bars, c.symbol && !c.expanded ? 1 : 0);
    }
}

TEST(GlanceCarouselFooter, DotsAndToggleReportTheirTaps) {
    FooterTaps taps;
    Input row(footer(taps, 3, 0, false, true), { 120, 12.5 }, chromeEnvironment(1.25));
    const auto tree = ui::accessibilityTree(row.root());
    // At 1.25 the dot's radius is 3.125 points and its hit area reaches as much again, to 6.25. A
    // click 5.5 below the centre therefore misses the circle but must still select the page.
    const auto* third = tree.find("Page 3 of 3");
    ASSERT_NE(third, nullptr);
    // The dot's hit area reaches 2.5 × f beyond its 5 × f circle.
    row.click({ third->frame.midX(), third->frame.midY() + 5.5 });
    row.click(row.frameOf(symbol("chevron.down")).center());
    // The callback gets an index from zero, so page 3 reports 2.
    EXPECT_EQ(taps.selected, std::vector<int> { 2 });
    EXPECT_EQ(taps.toggles, 1);
    const auto* toggle = tree.find("Show all widget rows");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->value, "Carousel");
}

TEST(GlanceCarouselFooter, MarksOnlyTheSelectedDotAndNoneOutOfRange) {
    // With three dots, 3 is one past the last index and -1 is before the first. Neither is moved
    // to a nearby dot, so none is marked.
    for (const int selected : { 1, 3, -1 }) {
        FooterTaps taps;
        LaidOutView row(footer(taps, 3, selected, false, false), {}, chromeEnvironment(1.25));
        const auto tree = ui::accessibilityTree(row.root());
        for (int i = 0; i < 3; ++i) {
            const auto* dot = tree.find("Page " + std::to_string(i + 1) + " of 3");
            ASSERT_NE(dot, nullptr);
            EXPECT_EQ(dot->traits.contains(ui::AccessibilityTraits::isSelected()), i == selected) << selected << " " << i;
        }
    }
}

}
}

/*
 * Lays out the island's header, sliders and glass plates at chosen scale factors and checks
 * frames, fonts, glass requests, accessibility nodes and written values. LaidOutView serves where
 * the layout alone matters, and Input where pointer or key events are sent as well. The factor
 * travels in through the environment, so the expected numbers are design sizes multiplied by it.
 * Two observable settings stand behind the sliders and record what is written, which lets the
 * tests tell a draft or an unchanged value from a real commit.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Presentation/BackgroundBlendControl.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandScaleControl.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace presentationislandviewstests {
namespace {

using namespace ui;
using ui::Color;
using testing::Input;
using testing::LaidOutView;

// Varies only the factor. The 2 is the same second value that a view gets when no scale is set, as
// the first test shows.
Environment scaled(double factor) { return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }); }

// Remembers what its one child was proposed.
struct ProposalProbe final : Layout {
    // The list is shared, so the const sizeThatFits can still append to it and the test can read
    // it after the probe has been handed to the view tree.
    explicit ProposalProbe(std::shared_ptr<std::vector<ProposedSize>> s) : seen(std::move(s)) {}
    std::shared_ptr<std::vector<ProposedSize>> seen;
    Size sizeThatFits(const ProposedSize& p, const LayoutSubviews&) const override {
        seen->push_back(p);
        // The answer ignores the proposal, so any other size reported by an enclosing layout must
        // come from that layout's scaling.
        return { 100, 20 };
    }
    void placeSubviews(const Rect&, const ProposedSize&, const LayoutSubviews&) const override {}
};

TEST(IslandLayoutScale, OutsideAnIslandTreeItIsDesignSizeOnATwoPixelDisplay) {
    // Starts at values that differ from the expected ones, so the test also fails if the closure
    // is never run.
    IslandLayoutScale seen { 0, 0 };
    LaidOutView view(IslandScaled { [&](const IslandLayoutScale& pt) {
        seen = pt;
        return View(Text("x"));
    } });
    EXPECT_EQ(seen, (IslandLayoutScale { 1, 2 }));
}

TEST(IslandLayoutScale, FontsScaleWithoutRounding) {
    // At 0.75 a 13 point font becomes 9.75, not 10. The fraction is kept, and these products are
    // exact in binary, so an exact comparison is fair.
    for (const auto& [factor, size] : { std::pair { 0.75, 9.75 }, { 1.0, 13.0 }, { 1.25, 16.25 } }) {
        LaidOutView view(islandFont(Text("Now"), { 13, Weight::semibold, FontDesign::rounded }), {}, scaled(factor));
        const auto font = view.get(testing::text("Now")).font();
        ASSERT_TRUE(font);
        EXPECT_DOUBLE_EQ(font->size, size) << factor;
        EXPECT_EQ(font->weight, Weight::semibold);
        EXPECT_EQ(font->design, FontDesign::rounded);
    }
}

TEST(IslandLayoutScale, AScaledControlReportsItsMagnifiedSizeAndReadsDesignSizeInside) {
    for (const auto& [factor, size] : { std::pair { 0.75, Size { 75, 15 } }, { 1.0, Size { 100, 20 } }, { 1.25, Size { 125, 25 } } }) {
        // Starts at 0 so that a closure that never ran is not taken for the expected factor of 1.
        double inside = 0;
        // The wrapper takes the whole factor on itself: at 1.25 the outside sees 125 by 25, while
        // the content is laid out at 100 by 20 and reads a factor of 1. Passing 1.25 inward as
        // well would scale the content twice.
        LaidOutView view(islandScaledControl(IslandScaled { [&](const IslandLayoutScale& pt) {
                             inside = pt.factor;
                             return View(Color::red.frame(ui::size(100, 20)).accessibilityIdentifier("control"));
                         } }),
                         {}, scaled(factor));
        EXPECT_EQ(view.size(), size) << factor;
        EXPECT_EQ(inside, 1) << "text inside is not scaled twice";
        // Laid out at its own size, centred, and magnified only as it is drawn.
        const Rect own = view.frameOf(testing::identifier("control"));
        EXPECT_EQ(own.size, Size(100, 20));
        // At 1.25 the middle is at 62.5 of 125, so the control's own 100 points start at 12.5, and
        // magnifying about the centre fills the reported size.
        EXPECT_NEAR(own.midX(), size.width / 2, 1e-9);
        EXPECT_NEAR(own.midY(), size.height / 2, 1e-9);
    }

    auto seen = std::make_shared<std::vector<ProposedSize>>();
    // A factor of 0.5 shows both directions: the proposed height of 40 reaches the child as 40 /
    // 0.5 = 80, and the child's 100 by 20 is reported as 50 by 10.
    const IslandScaledControlLayout layout(0.5);
    LaidOutView probe(CustomLayout(layout, { View(CustomLayout(ProposalProbe(seen), Views {})) }), ProposedSize(std::nullopt, 40.0));
    // Guards the front() below, which is undefined on an empty vector.
    ASSERT_FALSE(seen->empty());
    EXPECT_EQ(seen->front(), ProposedSize(std::nullopt, 80.0)) << "an unspecified width stays unspecified";
    EXPECT_EQ(probe.size(), Size(50, 10));
    // With no child to measure, the layout reports zero and does not take up the space proposed to
    // it.
    LaidOutView empty(CustomLayout(layout, Views {}), ProposedSize(100.0, 100.0));
    EXPECT_EQ(empty.size(), Size(0, 0));
}

TEST(IslandHeader, LanesAreFixedWidthPaddedOnTheirOuterSide) {
    // At 1.25 the lane is 250 wide with 12.5 of padding. Trailing text of 30 starts at 250 - 12.5
    // - 30 = 207.5. Centred text is centred in the 237.5 left of the padding, so it starts at
    // 118.75 - 15 = 103.75. The text's own width of 30 is fixed and does not scale.
    const struct {
        Alignment alignment;
        double factor;
        double textMinX;  // of a 30-wide text
    } cases[] = {
        { Alignment::leading, 1.25, 12.5 },
        { Alignment::trailing, 1.25, 250 - 12.5 - 30 },
        { Alignment::center, 1.25, (250 - 12.5) / 2 - 15 },
        { Alignment::leading, 1, 10 },
    };
    for (const auto& c : cases) {
        LaidOutView view(IslandHeaderLane { 200, c.alignment, 10, Text("Pages").frame(ui::width(30)) }, {}, scaled(c.factor));
        EXPECT_EQ(view.size(), Size(200 * c.factor, 39 * c.factor));
        const Rect text = view.frameOf(testing::text("Pages"));
        EXPECT_NEAR(text.minX(), c.textMinX, 1e-9) ;
        // The text sits above the middle of the lane: at factor 1 its centre is at 17, while half
        // of the height of 39 would be 19.5.
        EXPECT_NEAR(text.midY(), 17 * c.factor, 1e-9);
        EXPECT_DOUBLE_EQ(view.get(testing::text("Pages")).font()->size, 12 * c.factor);
    }
}

TEST(IslandHeader, ALongTitleKeepsToOneLineAndCarriesItselfAsItsHelp) {
    const std::string title = "A title far too long for the header lane it sits in";
    LaidOutView view(IslandHeaderTitle { title }.frame(ui::width(80)), {}, scaled(1.25));
    const auto match = view.get(testing::text(title));
    EXPECT_LE(match.frame().width(), 80);
    EXPECT_DOUBLE_EQ(match.font()->size, 15);
    LaidOutView shortTitle(IslandHeaderTitle { "A" }, {}, scaled(1.25));
    // The width check alone would also pass for a title that wrapped, so its height is compared
    // with that of a one-letter title.
    EXPECT_DOUBLE_EQ(match.frame().height(), shortTitle.frameOf(testing::text("A")).height()) << "one line";
    const auto node = accessibilityTree(view.root());
    const auto* header = node.find(title);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->traits.contains(AccessibilityTraits::isHeader()));
    EXPECT_EQ(header->hint, title);
}

// Wraps the button so that a test can set disabled and focused directly. Focus is put into the
// environment, so no key or click is needed to get it.
struct HeaderButtonRow {
    bool disabled { false };
    bool focused { false };
    // Not owned: the counter must outlive each view built from this row, because the button's
    // action writes through the pointer.
    int* runs;
    View body(const Environment&) const {
        // Captures a copy of the pointer and not the row, so the action does not depend on how
        // long the row lives.
        return IslandHeaderNavigationButton { "chevron.left", "Back", [r = runs] { ++*r; } }
            .disabled(disabled)
            .environment<IsFocusedKey>(focused);
    }
};

int glassPlates(const Root& root) {
    int n = 0;
    // Counts by request name, so glass recorded for anything else is left out. The comparison adds
    // 1 or 0.
    for (const auto& g : recordedGlass(root)) n += g.request.name == "NativeSteadyGlass";
    return n;
}

TEST(IslandHeader, TheButtonLightsUpOnHoverPressAndFocusButNeverWhileDisabled) {
    int runs = 0;
    Input in(HeaderButtonRow { false, false, &runs }, { 26 * 1.25, 30 }, scaled(1.25));
    const auto tree = accessibilityTree(in.root());
    ASSERT_TRUE(tree.find("Back")) << tree.description();
    EXPECT_EQ(tree.find("Back")->hint, "Back");
    // Measured in a second view with no proposed size, because the input view above is given a
    // size of its own.
    LaidOutView sized(HeaderButtonRow { false, false, &runs }, {}, scaled(1.25));
    EXPECT_EQ(sized.size(), Size(32.5, 30)) << "16 and 2 × 5 points wide, at least 24 high, at 1.25";
    EXPECT_EQ(glassPlates(in.root()), 0);
    EXPECT_DOUBLE_EQ(in.get(testing::symbol("chevron.left")).font()->size, 12.5);

    const Point middle { 16, 15 };
    in.move(middle);
    EXPECT_EQ(glassPlates(in.root()), 1) << "hovered";
    EXPECT_DOUBLE_EQ(in.get(testing::symbol("chevron.left")).opacity(), 1);
    in.down(middle);
    EXPECT_DOUBLE_EQ(in.get(testing::symbol("chevron.left")).opacity(), 0.75) << "pressed";
    in.up(middle);
    EXPECT_EQ(runs, 1);
    // Well outside the button, so the hover ends and the plate must go.
    in.move({ 200, 200 });
    EXPECT_EQ(glassPlates(in.root()), 0);

    Input focused(HeaderButtonRow { false, true, &runs }, { 40, 30 }, scaled(1));
    EXPECT_EQ(glassPlates(focused.root()), 1) << "focused, not hovered";
    const auto glass = recordedGlass(focused.root()).front();
    // This view has a factor of 1, so the radius appears at its design size.
    EXPECT_DOUBLE_EQ(glass.request.cornerRadius, 6);
    EXPECT_TRUE(glass.request.interactive);

    // Focused, then hovered and clicked as well, so each reason to light up or run is present and
    // being disabled has to win over all of them.
    Input disabled(HeaderButtonRow { true, true, &runs }, { 40, 30 }, scaled(1));
    disabled.move({ 20, 15 });
    EXPECT_EQ(glassPlates(disabled.root()), 0);
    EXPECT_DOUBLE_EQ(disabled.get(testing::symbol("chevron.left")).opacity(), 0.45);
    disabled.click({ 20, 15 });
    // Still 1 from the single click on the enabled button, as all the rows share one counter.
    EXPECT_EQ(runs, 1);
}

TEST(BackgroundBlendControl, SaysGlassSolidOrItsPercent) {
    // The value is rounded to a whole percent before it is named: 0.004 becomes 0 and reads as
    // glass, 0.005 becomes 1, 0.994 becomes 99, and 0.995 becomes 100 and reads as solid.
    const std::pair<double, const char*> cases[] = { { 0, "Glass" }, { 0.004, "Glass" }, { 0.005, "1 percent solid" },
                                                     { 0.4, "40 percent solid" }, { 0.994, "99 percent solid" }, { 0.995, "Solid" } };
    for (const auto& [v, text] : cases) EXPECT_EQ(BackgroundBlendControl::description(v), text) << v;
    EXPECT_EQ(BackgroundBlendControl::helpText(0), "Glass. Applies to expanded and compact islands.");
}

class Opacity : public ObservableObject {
public:
    Published<double> value { this, 0.5 };
    // Keeps each write in order, which the current value alone could not show.
    std::vector<double> written;
    Binding<double> binding() {
        // Both closures capture this, so the object must outlive the binding and any view that
        // holds it.
        return Binding<double>([this] { return value.get(); }, [this](double v) {
            written.push_back(v);
            value = v;
        });
    }
};

TEST(BackgroundBlendControl, LabelsSpacingAndTheSliderScaleAndEveryDragValueIsWritten) {
    Opacity opacity;
    Input in(View(BackgroundBlendControl { opacity.binding(), Color::blue }).frame(ui::width(300)).observe(opacity), { 300, 40 }, scaled(1.25));
    const Rect glass = in.frameOf(testing::text("Glass")), solid = in.frameOf(testing::text("Solid"));
    EXPECT_DOUBLE_EQ(in.get(testing::text("Glass")).font()->size, 13.75);
    const auto tree = accessibilityTree(in.root());
    const auto* slider = tree.find("Island background");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->value, "50 percent solid");
    // They can still be found as text, as above; only the accessibility tree leaves them out,
    // since the slider already speaks the value.
    EXPECT_EQ(tree.find("Glass"), nullptr) << "the labels are hidden from accessibility";
    // Spaced 10 apart, with the slider at its own width magnified by 1.25 between them.
    EXPECT_NEAR(solid.minX() - glass.maxX(), 10 + slider->frame.width() * 1.25 + 10, 1e-9);
    // The slider's reported frame is the unmagnified one, centred in its larger space. For a width
    // w the room on each side is therefore 10 + w / 8, and it must be equal left and right.
    EXPECT_NEAR(slider->frame.minX() - glass.maxX(), solid.minX() - slider->frame.maxX(), 1e-9);

    const double y = slider->frame.midY();
    in.down({ slider->frame.minX() + 1, y });
    // Each step goes 20 points further right, so the written values can only rise.
    for (double x = slider->frame.minX() + 20; x < slider->frame.maxX(); x += 20) in.drag({ x, y });
    in.up({ slider->frame.maxX(), y });
    EXPECT_GE(opacity.written.size(), 5u);
    // Strictly greater, so a value written twice in a row fails as well.
    for (std::size_t i = 1; i < opacity.written.size(); ++i) EXPECT_GT(opacity.written[i], opacity.written[i - 1]);
    EXPECT_EQ(opacity.written.back(), 1);
}

class ScaleSetting : public ObservableObject {
public:
    Published<double> value { this, 1.05 };
    // Holds a value only while a drag is under way; empty means that the stored setting is what
    // counts.
    Published<std::optional<double>> draft { this, std::nullopt };
    int writes { 0 };
    IslandScaleControl control() {
        return { Binding<double>([this] { return value.get(); }, [this](double v) {
                     // Counts writes through the binding even when the value is equal, so a
                     // needless commit is noticed. Tests that assign value directly do not change
                     // the count.
                     ++writes;
                     value = v;
                 }),
                 Binding<std::optional<double>>::to(draft), Color::blue };
    }
};

struct ScaleRow {
    // A reference, so the setting must be declared before the view that uses it and outlive it.
    ScaleSetting& setting;
    View body(const Environment&) const { return View(setting.control()).frame(ui::width(300)).observe(setting); }
};

TEST(IslandScaleControl, ArrowKeysStepAndCommitMirroredRightToLeft) {
    for (const bool rtl : { false, true }) {
        ScaleSetting setting;
        Input in(ScaleRow { setting }, { 300, 40 }, Environment {}.with<LayoutDirectionKey>(rtl ? LayoutDirection::rightToLeft : LayoutDirection::leftToRight));
        const auto tree = accessibilityTree(in.root());
        const auto* slider = tree.find("Open island size");
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->value, "105 percent");
        in.click({ slider->frame.midX(), slider->frame.midY() });  // takes the focus (and commits where it lands)
        // The click may have committed any value, so the test sets a known one and lets the view
        // catch up before the first key.
        setting.value = 1.0;
        in.loop.runUntilIdle();
        in.key(keyCode::upArrow);
        in.key(keyCode::upArrow, {}, 0, false);
        EXPECT_DOUBLE_EQ(setting.value.get(), 1.05);
        in.key(keyCode::rightArrow);
        in.key(keyCode::rightArrow);  // the key repeats
        in.key(keyCode::rightArrow, {}, 0, false);
        // Two right presses from 1.05 give 1.15, or 0.95 when the layout runs right to left. Up
        // and down are not mirrored: the down key below takes 0.05 off in both directions.
        EXPECT_DOUBLE_EQ(setting.value.get(), rtl ? 0.95 : 1.15) << rtl;
        in.key(keyCode::downArrow);
        in.key(keyCode::downArrow, {}, 0, false);
        EXPECT_DOUBLE_EQ(setting.value.get(), rtl ? 0.9 : 1.1);
        EXPECT_FALSE(setting.draft.get());
    }
}

TEST(IslandScaleControl, ADragMovesOnlyTheDraftUntilItEnds) {
    ScaleSetting setting;
    Input in(ScaleRow { setting }, { 300, 40 });
    const auto tree = accessibilityTree(in.root());
    const auto* slider = tree.find("Open island size");
    ASSERT_TRUE(slider);
    const Rect track = slider->frame;
    const double y = track.midY();
    in.down({ track.minX() + 1, y });
    in.drag({ track.minX() + 2, y });
    // Near the left end the draft is already at the lowest value, 0.75, and near the right end
    // below it is at 1.25.
    EXPECT_EQ(setting.draft.get(), 0.75);
    in.drag({ track.maxX() - 1, y });
    EXPECT_EQ(setting.draft.get(), 1.25);
    EXPECT_DOUBLE_EQ(setting.value.get(), 1.05) << "the setting waits for the end of the drag";
    EXPECT_EQ(setting.writes, 0);
    // The tree is built again because the earlier one still describes the view before the drag.
    // The spoken value follows the draft, although the setting is still 1.05.
    EXPECT_EQ(accessibilityTree(in.root()).find("Open island size")->value, "125 percent");
    in.up({ track.maxX() - 1, y });
    EXPECT_DOUBLE_EQ(setting.value.get(), 1.25);
    EXPECT_EQ(setting.writes, 1);
    EXPECT_FALSE(setting.draft.get());

    // Back where it started: the normalised value is committed, and an equal one is not written.
    const auto control = setting.control();
    control.editingChanged(true);
    // Normalises to 1.25, which the setting already holds, so ending the edit must leave the count
    // at 1.
    control.slide(1.2512);
    control.editingChanged(false);
    EXPECT_EQ(setting.writes, 1);
}

TEST(IslandScaleControl, AccessibilityStepsAndTheEndsHold) {
    ScaleSetting setting;
    Input in(ScaleRow { setting }, { 300, 40 });
    // Fetched and used in one expression, because the node belongs to a temporary tree that is
    // gone at the end of the statement.
    accessibilityTree(in.root()).find("Open island size")->increment();
    EXPECT_DOUBLE_EQ(setting.value.get(), 1.1);
    setting.value = 1.25;
    const int writes = setting.writes;
    setting.control().step(1);
    EXPECT_EQ(setting.writes, writes) << "stepping up from 1.25 writes nothing";
    setting.value = 0.75;
    // Lets the view take in the assigned 0.75 first, so that the decrement starts from the lower
    // end and has to stay there.
    in.loop.runUntilIdle();
    accessibilityTree(in.root()).find("Open island size")->decrement();
    EXPECT_DOUBLE_EQ(setting.value.get(), 0.75);
    EXPECT_EQ(IslandScaleControl::helpText(1.05), "105%. Sizes the open island; the compact island always fits the notch.");
    // Percentages go in steps of five: 97.5 lies halfway between 95 and 100 and goes up.
    EXPECT_EQ(IslandScaleControl::percent(0.975), 100);
}

TEST(SteadyGlass, WithGlassOffAFlatPlateOfTheStylesPrimaryShade) {
    EXPECT_DOUBLE_EQ((SteadyGlass { .style = GlassStyle::regular }.flatPlate()->color.rgba.alpha), 0.1);
    EXPECT_DOUBLE_EQ((SteadyGlass { .style = GlassStyle::clear }.flatPlate()->color.rgba.alpha), 0.07);
    // Without glass, a tint replaces the style's shade, and a flat fill, in the next line, takes
    // precedence over the tint.
    EXPECT_EQ((SteadyGlass { .tint = Color::red }.flatPlate()->color), Color::red);
    EXPECT_EQ((SteadyGlass { .tint = Color::red, .flatFill = Color::green }.flatPlate()->color), Color::green);
    // A strength this close to zero gives no plate at all, as does a negative one, while 3 is cut
    // to full opacity.
    EXPECT_FALSE((SteadyGlass { .strength = 0.001 }.flatPlate()));
    EXPECT_DOUBLE_EQ((SteadyGlass { .strength = 3 }.flatPlate()->opacity), 1);
    EXPECT_FALSE((SteadyGlass { .strength = -1 }.flatPlate()));

    const Environment off = scaled(1.25).with<GlassEffectEnabledEnvironmentKey>(false);
    LaidOutView flat(SteadyGlass { .cornerRadius = 6 }.frame(ui::size(40, 20)).accessibilityIdentifier("plate"), {}, off);
    EXPECT_TRUE(recordedGlass(flat.root()).empty());
    EXPECT_DOUBLE_EQ(flat.get(testing::identifier("plate")).color()->rgba.alpha, 0.1);

    LaidOutView on(SteadyGlass { .cornerRadius = 6, .isInteractive = true, .strength = 0.5 }.frame(ui::size(40, 20)), {}, scaled(1.25));
    const auto glass = recordedGlass(on.root());
    ASSERT_EQ(glass.size(), 1u);
    // The radius is scaled, 6 × 1.25 = 7.5, but the 40 by 20 frame set from outside is taken as it
    // is.
    EXPECT_DOUBLE_EQ(glass[0].request.cornerRadius, 7.5);
    EXPECT_EQ(glass[0].frame.size, Size(40, 20));
    LaidOutView hidden(SteadyGlass { .strength = 0.001 }.frame(ui::size(40, 20)));
    EXPECT_TRUE(recordedGlass(hidden.root()).empty()) << "the platform view is hidden";
}

TEST(SteadyGlass, TheNativeViewIsWrittenOnlyWhereItDiffers) {
    GlassPlatformView view;
    const NativeSteadyGlass plate { 7.5, GlassStyle::clear, Color::blue, true, 0.6 };
    plate.configure(view);
    EXPECT_EQ(view.propertyWrites(), 5) << "style, radius, tint, interactivity, alpha; it was shown already";
    plate.configure(view);
    EXPECT_EQ(view.propertyWrites(), 5) << "an unchanged plate writes nothing";
    // Only the strength differs, so the count goes from 5 to 7 and the other four properties are
    // left alone.
    NativeSteadyGlass { 7.5, GlassStyle::clear, Color::blue, true, 0.0005 }.configure(view);
    EXPECT_EQ(view.propertyWrites(), 7);
    EXPECT_TRUE(view.isHidden());
    // Must undo the hiding as well as set the alpha, which is held at 1 for a strength of 2.
    NativeSteadyGlass { 7.5, GlassStyle::clear, Color::blue, true, 2 }.configure(view);
    EXPECT_EQ(view.alpha(), 1);
    EXPECT_FALSE(view.isHidden());

    setGlassTakesInteractiveFlag(false);
    GlassPlatformView older;
    plate.configure(older);
    // Put back before the check, because the setting is not tied to this view and would otherwise
    // carry over into later tests.
    setGlassTakesInteractiveFlag(true);
    EXPECT_FALSE(older.isInteractive()) << "a glass view without the flag keeps its own";
}

}
}  // namespace presentationislandviewstests
}

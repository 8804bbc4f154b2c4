// Every control drawn in its states through the Qt canvas, written to a PNG to look at and probed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "UI/Presentation.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/Controls.hpp"
#include "UI/TextEditing.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/tests/RenderSupport.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

// Calls the style directly with a hand-made configuration, so a state such as pressed can be drawn
// without any input events. The parameters come as hovered then pressed, while the configuration
// takes pressed first; keep the swap when adding a state.
View buttonIn(ButtonStyle style, ButtonRole role, bool hovered, bool pressed, bool enabled, bool focused) {
    ButtonStyleConfiguration c { Text(verbatim, "Open"), role, pressed, hovered, enabled, focused };
    return style(c);
}

// The constant 0.5 puts the thumb's centre at the middle of the slider, which is where the focus
// ring is probed.
Slider focusedSlider() {
    Slider s { Binding<double>::constant(0.5) };
    s.focused = true;
    return s;
}

// A view drawn at scale 2 and written to a PNG, its pixels read back by the view's points.
struct Drawn {
    // Holds two pixels for each point of the view, in both directions.
    platform::Bitmap bitmap;
    bool written { false };
    // Takes points from the view's top left and truncates to a pixel: (3.5, 6) reads pixel (7,
    // 12). The point must lie inside the view.
    platform::Color at(Point p) const { return bitmap.pixel(int(p.x * 2), int(p.y * 2)); }
};

// The scale given to the canvas has to equal the factor in `Drawn::at`, or the probes read the
// wrong places. The result of writing is passed back because gtest's ASSERT macros work only in
// functions returning void, so the caller does the asserting.
Drawn draw(testing::LaidOutView& view, const std::filesystem::path& png) {
    QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    const bool written = canvas.writePng(png);
    return { canvas.bitmap(), written };
}

// Light on dark, as the island shows its controls.
View darkSheet(View content) {
    return content.padding(12).background(Color(0.1, 0.1, 0.12)).foregroundStyle(Color::white).colorScheme(ColorScheme::dark);
}

// Bindings here are constants, so the sheet is one fixed picture. Identifiers mark the controls
// whose pixels are probed; the others are there to be looked at in the PNG.
View sheet() {
    auto on = Binding<bool>::constant(true), off = Binding<bool>::constant(false);
    Views buttons;
    // One row for each style, with six buttons in this order: at rest, hovered, hovered and
    // pressed, disabled, focused, destructive.
    for (auto style : { buttonStyle::plain(), buttonStyle::borderless(), buttonStyle::bordered(), buttonStyle::borderedProminent() })
        buttons.push_back(HStack({
            buttonIn(style, ButtonRole::none, false, false, true, false),
            buttonIn(style, ButtonRole::none, true, false, true, false),
            buttonIn(style, ButtonRole::none, true, true, true, false),
            buttonIn(style, ButtonRole::none, false, false, false, false),
            buttonIn(style, ButtonRole::none, false, false, true, true),
            buttonIn(style, ButtonRole::destructive, false, false, true, false),
        }));
    return darkSheet(VStack(HorizontalAlignment::leading, 10, {
        VStack(HorizontalAlignment::leading, 6, std::move(buttons)),
        HStack({ View(Toggle { "Off", off }).frame(width(90)).accessibilityIdentifier("switch-off"),
                 View(Toggle { "On", on }).frame(width(90)).accessibilityIdentifier("switch-on"),
                 View(Toggle { "Box", on, ToggleStyle::checkbox }), View(Toggle { "Box", off, ToggleStyle::checkbox }) }),
        View(Slider { Binding<double>::constant(0.3) }).frame(width(200)).accessibilityIdentifier("slider"),
        View(Slider { Binding<double>::constant(0.7) }).environment<ControlSizeKey>(ControlSize::small).frame(width(200)),
        View(focusedSlider()).frame(width(200)).accessibilityIdentifier("focused-slider"),
        HStack({ View(Stepper { "Count", Binding<double>::constant(1) }), View(ProgressView {}), View(ProgressView { 0.4 }).frame(width(120)) }),
        View(Picker { "Mode", Binding<std::string>::constant("b"), { { "a", "Day" }, { "b", "Week" }, { "c", "Month" } }, PickerStyle::segmented }),
        View(Picker { "Mode", Binding<std::string>::constant("b"), { { "a", "Day" }, { "b", "Week" } }, PickerStyle::menu }),
        View(TextField { "Name", Binding<std::string>::constant("") }).frame(width(200)),
        View(TextField { "Name", Binding<std::string>::constant("Ana Lee") }).frame(width(200)),
        View(SecureField("Password", Binding<std::string>::constant("secret"))).frame(width(200)),
    }));
}

TEST(Render, ControlsDrawInTheirStates) {
    // Qt's font classes need an application object, so this runs before a shaper is made.
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    testing::LaidOutView view(sheet(), {}, {}, &shaper);
    const Drawn drawn = draw(view, testing::pngFolder() / "ui-controls.png");
    // Stops here on a failed write, since the picture is half the purpose of the test.
    ASSERT_TRUE(drawn.written);
    auto at = [&](Point p) { return drawn.at(p); };
    // The sheet sets no tint of its own, so the filled part of a slider is compared with the key's
    // default.
    const Color tint = TintKey::defaultValue();

    // Frames come back in the view's points, the same units that `at` takes, so offsets from their
    // edges need no conversion.
    const Rect onSwitch = view.frameOf(testing::identifier("switch-on"));
    const Rect offSwitch = view.frameOf(testing::identifier("switch-off"));
    // The track's leading end, clear of the thumb.
    EXPECT_GT(at({ onSwitch.maxX() - 28, onSwitch.midY() }).blue, 0.8);
    // An off switch has its knob at the leading end, so 6 points in from the trailing end is bare
    // track, which must not carry the bright blue of the on state.
    EXPECT_LT(at({ offSwitch.maxX() - 6, offSwitch.midY() }).blue, 0.5);
    const Rect slider = view.frameOf(testing::identifier("slider"));
    // The slider is 200 wide with its track from 10 to 190, so the value 0.3 puts the thumb's
    // centre at 10 + 180 * 0.3 = 64. The probe at 20 is on the filled side, and the one at 180 is
    // well past the thumb.
    EXPECT_NEAR(at({ slider.minX() + 20, slider.midY() }).blue, tint.rgba.blue, 0.1) << "filled up to the value";
    EXPECT_LT(at({ slider.maxX() - 20, slider.midY() }).blue, 0.6) << "empty past it";
    const Rect focusedSlider = view.frameOf(testing::identifier("focused-slider"));
    // At 0.5 the thumb's centre is 10 + 90 = 100, the middle of the frame. One point below the top
    // edge there is ring, not thumb.
    EXPECT_GT(at({ focusedSlider.midX(), focusedSlider.minY() + 1 }).blue, 0.8) << "the thumb's focus ring";
    // Blue alone would also pass on a white thumb; low red is what tells the ring from it.
    EXPECT_LT(at({ focusedSlider.midX(), focusedSlider.minY() + 1 }).red, 0.3);
    // The same height above the centre of the unfocused thumb, at x 64, shows a light colour with
    // high red instead of the ring.
    EXPECT_GT(at({ slider.minX() + 10 + 180 * 0.3, slider.minY() + 1 }).red, 0.8) << "no ring without focus";
}

std::filesystem::path pngPath(const char* name) { return testing::pngFolder() / name; }

// A panel of the simulated desktop at `frame`, and the environment its roots present child panels in.
struct RenderSimHost {
    // Declared first because the screens, workspace and panels are all constructed with it, and
    // members are destroyed in reverse order, so the loop outlives them.
    VirtualRunLoop loop;
    platform::sim::SimScreens screens { loop };
    platform::sim::SimWorkspace workspace { loop };
    // Shared because the environment is given the same pointer under `PanelsKey`.
    std::shared_ptr<platform::sim::SimPanels> panels { std::make_shared<platform::sim::SimPanels>(loop, screens, workspace) };
    std::shared_ptr<platform::Panel> host;
    // The frame is in screen coordinates, where y grows upwards: { 100, 500, 300, 200 } has its
    // top at 700 and its middle at (250, 600).
    explicit RenderSimHost(Rect frame) {
        platform::PanelConfiguration config;
        config.contentRect = frame;
        host = panels->makePanel(config);
    }
    // Makes a new environment on each call, so a test can add keys to its copy without changing
    // what another root gets. The panels behind it are the same ones that made `host`.
    Environment environment() const {
        Environment env;
        env.set<PanelsKey>(panels);
        return env;
    }
};

// The relative luminance contrast of two opaque colours, 1 (none) to 21.
double contrast(platform::Color a, platform::Color b) {
    // Alpha plays no part, which is why both colours have to be opaque.
    const auto lum = [](platform::Color c) {
        // Undoes the sRGB transfer curve, which is linear close to black and a power above that. A
        // component of 0.5 becomes about 0.214, so averaging the encoded values directly would
        // give a wrong luminance.
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // The weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: white against black is 1.05 / 0.05 = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(Render, AnOffSwitchShowsItsTrackAgainstThePanelAndItsKnobAgainstTheTrack) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    const auto off = Binding<bool>::constant(false);
    // The island's dark glass, and a light panel.
    for (const auto& [scheme, panel] : { std::pair { ColorScheme::dark, Color(0, 0, 0) }, std::pair { ColorScheme::light, Color(1, 1, 1) } }) {
        // The label is empty and the padding is 4, so the switch starts at (4, 4). The probes
        // below add 4 for that reason and must change with the padding.
        testing::LaidOutView view(View(Toggle { "", off }).padding(4).background(panel).colorScheme(scheme), {}, {}, &shaper);
        const auto drawn = draw(view, testing::pngFolder() / (scheme == ColorScheme::dark ? "ui-switch-off-dark.png" : "ui-switch-off-light.png"));
        // The knob of an off switch is probed 9 points in, the bare track 27 points in, both 9
        // points down. (1, 1) falls in the padding and so reads the panel's colour.
        const platform::Color track = drawn.at({ 4 + 27, 4 + 9 }), knob = drawn.at({ 4 + 9, 4 + 9 }), behind = drawn.at({ 1, 1 });
        const char* name = scheme == ColorScheme::dark ? "dark" : "light";
        // On black, 1.7 asks for a track luminance of at least 0.05 * 1.7 - 0.05 = 0.035. On white
        // it asks for at most 1.05 / 1.7 - 0.05, about 0.57.
        EXPECT_GE(contrast(track, behind), 1.7) << name << ": the track stands out from the panel";
        EXPECT_GE(contrast(knob, track), 1.7) << name << ": the knob stands out from the track";
    }
}

TEST(Render, EditorsShowTheirSelectionAndCaret) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    // Reads as focused and ignores writes, so all three editors can show their focused look in one
    // picture, which a real focus value would not allow.
    auto focused = FocusBinding { [] { return true; }, [](bool) {} };
    TextField editor = TextEditor(Binding<std::string>::constant("First line\nsecond line\nthird"));
    editor.focus = focused;
    // Offsets 6 to 18 cover "line", the line break at 10 and "second ", so the highlight needs two
    // rectangles, one on each line.
    editor.selection = TextSelection { 6, 18 };
    TextField field { "Name", Binding<std::string>::constant("Ana Lee") };
    field.focus = focused;
    // Equal ends make an empty selection, that is a caret, here after "Ana".
    field.selection = TextSelection { 3, 3 };
    TextField secret = SecureField("Password", Binding<std::string>::constant("hunter2"));
    secret.focus = focused;
    // All seven characters of the secret, which gives the third rectangle.
    secret.selection = TextSelection { 0, 7 };
    testing::LaidOutView view(darkSheet(VStack(HorizontalAlignment::leading, 10, {
                                  View(editor).frame(size(200, 60)).accessibilityIdentifier("editor"),
                                  View(field).frame(width(200)),
                                  View(secret).frame(width(200)),
                              })),
                              {}, {}, &shaper);
    const Drawn drawn = draw(view, pngPath("ui-editing.png"));
    ASSERT_TRUE(drawn.written);
    auto at = [&](Point p) { return drawn.at(p); };
    const auto selections = view.findAll(testing::identifier("selection"));
    ASSERT_EQ(selections.size(), 3u) << "the end of the first line, the start of the second, and the whole secret";
    const Rect first = selections[0].frame();
    // Probes one point in from the top right corner of the highlight. The sheet's own background
    // has a blue of 0.12, so a value above 0.5 can't come from an untinted sheet.
    EXPECT_GT(at({ first.maxX() - 1, first.minY() + 1 }).blue, 0.5) << "the selection is tinted";
    // Three editors are focused, yet one caret is expected: the one with the empty selection. A
    // selection with length replaces the caret.
    EXPECT_EQ(view.findAll(testing::identifier("caret")).size(), 1u);
}

TEST(Render, LongFieldsShowTheirEndScrolledIntoViewAndClippedToTheField) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    const std::string longText = "The quick brown fox jumps over the lazy dog";
    // A count of bytes, which equals the count of characters because the text is plain ASCII.
    const std::size_t end = longText.size();
    auto field = [&](TextField f, bool focused) {
        // The idle field gets the same selection but no focus, so it shows that the selection
        // alone does not bring up a caret.
        if (focused) f.focus = FocusBinding { [] { return true; }, [](bool) {} };
        f.selection = TextSelection { end, end };
        return View(f).frame(width(140)).accessibilityIdentifier(focused ? "focused" : "idle");
    };
    testing::LaidOutView view(darkSheet(VStack(HorizontalAlignment::leading, 10, {
                                  field(TextField { "Name", Binding<std::string>::constant(longText) }, true),
                                  field(SecureField("Password", Binding<std::string>::constant(longText)), true),
                                  field(TextField { "Name", Binding<std::string>::constant(longText) }, false),
                              })),
                              {}, {}, &shaper);
    const Drawn drawn = draw(view, pngPath("ui-field-scrolled.png"));
    ASSERT_TRUE(drawn.written);
    auto at = [&](Point p) { return drawn.at(p); };
    const auto carets = view.findAll(testing::identifier("caret"));
    // Two focused fields and one idle one, hence two carets.
    ASSERT_EQ(carets.size(), 2u);
    for (const auto& f : view.findAll(testing::identifier("focused"))) {
        const Rect r = f.frame();
        EXPECT_TRUE(std::any_of(carets.begin(), carets.end(), [&](const testing::Match& c) {
            // With the field's right edge at 152, the caret has to start after 144 and no later
            // than 146. An unscrolled field would have it far to the right of that, as the text is
            // much wider than 140.
            return c.frame().minX() > r.maxX() - 8 && c.frame().minX() <= r.maxX() - 6;
        })) << "the caret at the end of the text stands at the field's right edge";
        // Inside the border, left of where the text starts: the scrolled-off text is not drawn there.
        for (double y = r.minY() + 6; y < r.maxY() - 6; y += 1) EXPECT_LT(at({ r.minX() + 3.5, y }).red, 0.5);
    }
}

TEST(Render, PopoversDrawTheirArrowTowardsTheAnchor) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    RenderSimHost sim({ 100, 500, 300, 200 });
    auto& loop = sim.loop;
    auto host = sim.host;
    for (ArrowEdge edge : { ArrowEdge::top, ArrowEdge::bottom, ArrowEdge::leading, ArrowEdge::trailing }) {
        // The root is local to the loop body and dies at the end of each pass. A popover left
        // behind would be taken for the next edge's popover below, so the host has to be empty
        // first.
        ASSERT_TRUE(host->childWindows().empty()) << "the last root took its popover with it";
        const Environment env = sim.environment();
        // The binding is constantly true, so the popover is wanted from the start and no state
        // change is needed to open it.
        Root root(Color::red.frame(size(30, 20)).popover(Binding<bool>::constant(true), edge,
                                                         Text(verbatim, "Popover").padding(10).foregroundStyle(Color::white)),
                  shaper, &loop.main(), env);
        // The host panel is set before the layout and the run of the loop, since the popover opens
        // as a child of that panel.
        root.setHostPanel(host);
        root.layout({ 300, 200 });
        loop.runUntilIdle();
        ASSERT_EQ(host->childWindows().size(), 1u);
        auto panel = host->childWindows()[0];
        auto content = std::dynamic_pointer_cast<Root>(panel->content());
        const Rect frame = panel->frame();
        // Draws the popover's content alone on a canvas of the popover's size, so neither the
        // anchor nor the host can show up in the pixels.
        QPainterCanvas canvas(frame.size, 2);
        content->draw(canvas);
        const int index = int(edge);
        // The joined string is a temporary that lives to the end of the full expression, so the
        // pointer is still valid while `pngPath` builds its path.
        ASSERT_TRUE(canvas.writePng(pngPath(("ui-popover-" + std::to_string(index) + ".png").c_str())));
        const platform::Bitmap b = canvas.bitmap();
        // Alpha is what tells plate from surroundings: the area beside the arrow is left
        // transparent.
        auto alpha = [&](Point p) { return b.pixel(int(p.x * 2), int(p.y * 2)).alpha; };
        // The anchor's middle, in the popover's own coordinates (y down from its top).
        const Point anchor { 100 + 150 - frame.minX(), frame.maxY() - (500 + 100) };
        const Size s = frame.size;
        // Each case probes 3 points in from the side with the arrow: once in line with the anchor,
        // where the arrow must be solid, and once away from it, where nothing may be drawn. The
        // edge names the popover's side that carries the arrow.
        switch (edge) {
        case ArrowEdge::top:
            EXPECT_NEAR(anchor.x, s.width / 2, 0.01);
            EXPECT_GT(alpha({ anchor.x, 3 }), 0.9) << "the arrow near its tip";
            EXPECT_LT(alpha({ anchor.x - 12, 3 }), 0.1) << "beside the arrow, above the bubble";
            break;
        case ArrowEdge::bottom:
            EXPECT_GT(alpha({ anchor.x, s.height - 3 }), 0.9);
            EXPECT_LT(alpha({ anchor.x - 12, s.height - 3 }), 0.1);
            break;
        // For the sideways arrows the anchor is followed along y, and the empty spot is taken 2
        // points below the popover's top.
        case ArrowEdge::leading:
            EXPECT_NEAR(anchor.y, s.height / 2, 0.01);
            EXPECT_GT(alpha({ 3, anchor.y }), 0.9);
            EXPECT_LT(alpha({ 3, 2 }), 0.1);
            break;
        case ArrowEdge::trailing:
            EXPECT_GT(alpha({ s.width - 3, anchor.y }), 0.9);
            EXPECT_LT(alpha({ s.width - 3, 2 }), 0.1);
            break;
        }
    }
}

TEST(Render, TextWithNoColourOfItsOwnIsLightOnThePopoversDarkPlateInALightWindow) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    RenderSimHost sim({ 100, 500, 300, 200 });
    Environment env = sim.environment();
    // Makes the window's scheme light explicitly, so text that followed the window would come out
    // dark on the dark plate.
    env.set<ColorSchemeKey>(ColorScheme::light);
    // Sets no foreground style, which is the point of the test. Large bold letters have strokes
    // wide enough for some pixels to show the text's full colour instead of a blend with the
    // plate.
    Root root(Color::red.frame(size(30, 20)).popover(Binding<bool>::constant(true), ArrowEdge::top,
                                                     Text(verbatim, "MMMM").font(Font::system(20, platform::FontWeight::bold)).padding(10)),
              shaper, &sim.loop.main(), env);
    root.setHostPanel(sim.host);
    root.layout({ 300, 200 });
    sim.loop.runUntilIdle();
    ASSERT_EQ(sim.host->childWindows().size(), 1u);
    auto panel = sim.host->childWindows()[0];
    QPainterCanvas canvas(panel->frame().size, 2);
    std::dynamic_pointer_cast<Root>(panel->content())->draw(canvas);
    const platform::Bitmap b = canvas.bitmap();
    // Looks for the brightest red over the whole popover, as the place of the glyphs depends on
    // the font. The red anchor can't raise it, because the popover's content is drawn by itself.
    double brightest = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) brightest = std::max(brightest, double(b.pixel(x, y).red));
    EXPECT_GT(brightest, 0.8) << "the text stands out light on the dark plate";
}

TEST(Render, APopoverAtTheScreensEdgeSlidesInWithItsArrowClearOfTheCorner) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    VirtualRunLoop loop;
    // Held by a shared pointer because the environment takes the screens as well, unlike in
    // `RenderSimHost`, which keeps them as a plain member.
    auto screens = std::make_shared<platform::sim::SimScreens>(loop);
    platform::sim::SimWorkspace workspace(loop);
    auto panels = std::make_shared<platform::sim::SimPanels>(loop, *screens, workspace);
    platform::PanelConfiguration config;
    // 1620 + 300 = 1920, so the panel ends exactly at the display's right edge.
    config.contentRect = { 1620, 500, 300, 200 };
    auto host = panels->makePanel(config);
    Environment env;
    env.set<PanelsKey>(panels);
    // Gives the popover the screens whose edges it has to stay within.
    env.set<ScreensKey>(screens);
    // A narrow anchor 5 points from the right edge of the display, at the top right of the panel.
    Root root(Color::red.frame(size(10, 20)).popover(Binding<bool>::constant(true), ArrowEdge::top,
                                                     Text(verbatim, "Kept on screen").padding(10).foregroundStyle(Color::white))
                  .frame(size(300, 200), Alignment::topTrailing),
              shaper, &loop.main(), env);
    root.setHostPanel(host);
    root.layout({ 300, 200 });
    loop.runUntilIdle();
    ASSERT_EQ(host->childWindows().size(), 1u);
    auto panel = host->childWindows()[0];
    const Rect frame = panel->frame();
    // The anchor's middle is at 1915, so a popover centred on it and wider than 10 points would
    // run past 1920.
    EXPECT_EQ(frame.maxX(), 1920) << "slid left to the display's edge";
    QPainterCanvas canvas(frame.size, 2);
    std::dynamic_pointer_cast<Root>(panel->content())->draw(canvas);
    ASSERT_TRUE(canvas.writePng(pngPath("ui-popover-clamped.png")));
    const platform::Bitmap b = canvas.bitmap();
    auto alpha = [&](Point p) { return b.pixel(int(p.x * 2), int(p.y * 2)).alpha; };
    // The anchor's middle is 5 from the popover's right edge; the arrow stops short of the 8 point corner.
    const double clamped = frame.width() - 8 - 8;
    // For a popover 100 wide the arrow is probed at 100 - 16 = 84, and the anchor's own middle, at
    // 95, must be clear.
    EXPECT_GT(alpha({ clamped, 3 }), 0.9) << "the arrow, as near the anchor as the corner lets it be";
    EXPECT_LT(alpha({ frame.width() - 5, 3 }), 0.1) << "no arrow over the rounded corner";
}

TEST(Render, AToolTipIsAPlateOfSmallLightText) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    RenderSimHost sim({ 100, 500, 300, 200 });
    auto& loop = sim.loop;
    auto host = sim.host;
    host->orderFrontRegardless();
    Root root(Color::red.frame(size(300, 200)).help("Press and hold to arrange sections"), shaper, &loop.main(), sim.environment());
    root.setHostPanel(host);
    root.layout({ 300, 200 });
    // The event is made without a position; the position is set next in window coordinates, with y
    // counted up from the panel's bottom.
    auto moved = platform::Event::mouse(platform::EventType::mouseMoved, {});
    moved.locationInWindow = { 40, 150 };
    root.handle(moved);
    // The tip comes after a delay, and virtual time lets that second pass without waiting for it.
    loop.advance(1.0);
    ASSERT_EQ(host->childWindows().size(), 1u);
    auto content = std::dynamic_pointer_cast<Root>(host->childWindows()[0]->content());
    const Size s = host->childWindows()[0]->frame().size;
    // The width and height go together: a tip broken over several lines would be narrower and
    // taller than these limits.
    EXPECT_GT(s.width, 150) << "one line";
    EXPECT_LT(s.height, 24);
    QPainterCanvas canvas(s, 2);
    content->draw(canvas);
    ASSERT_TRUE(canvas.writePng(pngPath("ui-tooltip.png")));
    root.cancelGestures();
}

}
}

/*
 * Checks the battery glyph, the chrome of the ear lanes, the readout layout and the crown editor
 * pane, partly through plain functions and partly on views laid out in memory. Tables of cases
 * drive the calculations; laid-out views are searched by text, symbol or accessibility label and
 * then measured. The editor tests share a fixture whose model holds the crown layout and the
 * settings: they set the model, ask the pane for menu entries, run an entry's action and read the
 * model again. Entries are addressed by index, so their order is part of what is tested.
 */
#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/CrownEditorPane.hpp"
#include "Tarnwick/IslandContent/CrownReadoutLayout.hpp"
#include "Tarnwick/IslandContent/EarLaneChrome.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"

namespace tarnwick {
namespace {

using S = EarSlot;
using BatteryPlacement = IslandBatteryPercentagePlacement;
using ui::testing::label;
using ui::testing::symbol;
using ui::testing::text;

// The fill is percent / 100 held to 0…1, so 120 fills to 1 and -3 to 0, while the label speaks the
// raw number. Low needs both 20 percent or less and no power: 20 is low, 21 is not, and 5 is not
// low once plugged in or charging. With both flags set the label says charging.
TEST(BatteryGlyph, TheFillClampsAndTurnsRedWhenLowAndUnpowered) {
    const struct {
        int percent;
        bool charging, plugged;
        double fill;
        bool low;
        const char* label;
    } cases[] = {
        { 0, false, false, 0, true, "Battery 0 percent" },
        { 20, false, false, 0.2, true, "Battery 20 percent" },
        { 21, false, false, 0.21, false, "Battery 21 percent" },
        { 5, false, true, 0.05, false, "Battery 5 percent, plugged in" },
        { 5, true, true, 0.05, false, "Battery 5 percent, charging" },
        { 120, false, false, 1, false, "Battery 120 percent" },
        { -3, false, false, 0, true, "Battery -3 percent" },
    };
    for (const auto& c : cases) {
        const BatteryGlyphView glyph { c.percent, c.charging, c.plugged, 13, BatteryPlacement::inside };
        EXPECT_DOUBLE_EQ(glyph.fillFraction(), c.fill) << c.percent;
        EXPECT_EQ(glyph.isLow(), c.low) << c.percent;
        EXPECT_EQ(glyph.accessibilityLabel(), c.label);
    }
}

// Four separate choices make up the metrics. The text drops from 0.76 to 0.66 only at 100 with
// power, the bolt from 0.66 to 0.56 at 100 with or without it, the spacing becomes -0.08 only with
// power below 100, and the shift is 0.06 whenever there is power.
TEST(BatteryGlyph, TheInsideNumberShrinksForAFullPoweredBattery) {
    const struct {
        int percent;
        bool powered;
        BatteryGlyphView::InsideMetrics m;
    } cases[] = {
        { 100, true, { 0.66, 0.56, 0, 0.06 } },
        { 99, true, { 0.76, 0.66, -0.08, 0.06 } },
        { 100, false, { 0.76, 0.56, 0, 0 } },
        { 50, false, { 0.76, 0.66, 0, 0 } },
    };
    for (const auto& c : cases) {
        // Power is given as charging with the plugged flag off, so the table covers the charging
        // path alone.
        const auto m = BatteryGlyphView { c.percent, c.powered, false, 13, BatteryPlacement::inside }.insideMetrics();
        EXPECT_EQ(m.textSize, c.m.textSize) << c.percent;
        EXPECT_EQ(m.boltSize, c.m.boltSize) << c.percent;
        EXPECT_EQ(m.spacing, c.m.spacing) << c.percent;
        EXPECT_EQ(m.shift, c.m.shift) << c.percent;
    }
}

TEST(BatteryGlyph, SizesAndTextsFollowThePlacementAndTheFactor) {
    // Lays the glyph out with no size offered, so the measured size is the glyph's own. The scheme
    // defaults to dark; light is passed only to compare colours.
    const auto laid = [](BatteryGlyphView glyph, double factor, ui::ColorScheme scheme = ui::ColorScheme::dark) {
        return std::make_unique<ui::testing::LaidOutView>(
            glyph, ui::ProposedSize {},
            ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ui::ColorSchemeKey>(scheme));
    };
    // Inside: body 1.92 h by h, spacing 0.08 h, nub 0.1 h.
    EXPECT_NEAR(laid({ 50, false, false, 10, BatteryPlacement::inside }, 1)->size().width, 19.2 + 0.8 + 1, 1e-9);
    // The factor multiplies the finished width: 21 points become 26.25.
    EXPECT_NEAR(laid({ 50, false, false, 10, BatteryPlacement::inside }, 1.25)->size().width, (19.2 + 0.8 + 1) * 1.25, 1e-9);
    EXPECT_NEAR(laid({ 50, false, false, 10, BatteryPlacement::inside }, 1)->size().height, 10, 1e-9);

    // Above 100 the number is drawn as given, without a percent sign inside the body, and no bolt
    // appears without power. Its font size is the 0.76 text metric times the height of 10, hence
    // 7.6.
    const auto inside = laid({ 120, false, false, 10, BatteryPlacement::inside }, 1);
    EXPECT_TRUE(inside->find(text("120")));
    EXPECT_FALSE(inside->find(text("120%")));
    EXPECT_TRUE(inside->find(label("Battery 120 percent")));
    EXPECT_FALSE(inside->find(symbol("bolt.fill")));
    EXPECT_NEAR(inside->get(text("120")).font()->size, 7.6, 1e-9);
    const auto dark = inside->get(text("120")).color();
    const auto light = laid({ 120, false, false, 10, BatteryPlacement::inside }, 1, ui::ColorScheme::light)->get(text("120")).color();
    // Both colours are optional, so they are confirmed present before being dereferenced. The
    // number contrasts with the scheme: its red component is 0 in dark and 1 in light, each with
    // its own opacity.
    ASSERT_TRUE(dark && light);
    EXPECT_NEAR(dark->rgba.red, 0, 1e-9);
    EXPECT_NEAR(dark->rgba.alpha, 0.78, 1e-9);
    EXPECT_NEAR(light->rgba.red, 1, 1e-9);
    EXPECT_NEAR(light->rgba.alpha, 0.88, 1e-9);

    const auto beside = laid({ 85, false, false, 10, BatteryPlacement::beside }, 1.25);
    EXPECT_TRUE(beside->find(text("85%")));
    EXPECT_FALSE(beside->find(symbol("bolt.fill")));
    EXPECT_NEAR(beside->get(text("85%")).font()->size, 9 * 1.25, 1e-9);
    // The scaled height is 10 × 1.25 = 12.5, so the number must end before the last 1.65 × 12.5 =
    // 20.625 points of the view.
    EXPECT_LT(beside->frameOf(text("85%")).maxX(), beside->size().width - 1.65 * 12.5) << "the text stands left of the body";

    // Beside and plugged in: eight erasing copies and the bolt on top.
    const auto plugged = laid({ 85, false, true, 10, BatteryPlacement::beside }, 1);
    EXPECT_EQ(plugged->findAll(symbol("bolt.fill")).size(), 9u);
    EXPECT_TRUE(plugged->find(label("Battery 85 percent, plugged in")));
}

// Open outranks touch: an open plate stays at 1 even while hovered and pressed. On a closed plate
// either touch alone gives 0.5, and none gives 0.
TEST(EarLaneChrome, ThePlateIsFullWhileOpenAndHalfWhileTouched) {
    const struct {
        bool open, hovered, pressed;
        double strength;
    } cases[] = {
        { true, false, false, 1 }, { true, true, true, 1 }, { false, false, false, 0 },
        { false, true, false, 0.5 }, { false, false, true, 0.5 },
    };
    for (const auto& c : cases) {
        // The press reaches the plate through the style's configuration, but hover is state of the
        // plate itself, so the test sets it by hand once the plate is built.
        EarLaneButtonStyle::Plate plate = EarLaneButtonStyle { c.open }.makeBody({ .label = ui::Text("x"), .isPressed = c.pressed });
        plate.isHovered.set(c.hovered);
        EXPECT_EQ(plate.glassStrength(), c.strength) << c.open << c.hovered << c.pressed;
    }
    ui::testing::LaidOutView glyph(EarLaneGlyph { "wifi", 1.5 }, {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }));
    EXPECT_EQ(glyph.size(), (Size { 27, 27 }));
    EXPECT_EQ(glyph.get(symbol("wifi")).font()->size, 18);
    // Each measure carries the factor: 1.25 is 1 × 1.25, 7.5 is 6 × 1.25 and the height of 15 is
    // 12 × 1.25.
    ui::testing::LaidOutView divider(EarLaneDivider {}, {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1.25, 2 }));
    EXPECT_EQ(divider.size(), (Size { 1.25 + 7.5, 15 }));
}

TEST(CrownReadoutLayoutModes, AutomaticSwitchesAsTheOfferNarrowsAndWidens) {
    // The two alternatives have known widths, 80 and 20, so an offer of 100 has room for the
    // readouts and one of 60 only for the icons.
    const auto layout = [](CrownReadoutMode mode) {
        return CrownReadoutLayout { mode, ui::Text("readouts").frame(ui::width(80)), ui::Text("icons").frame(ui::width(20)) };
    };
    ui::testing::LaidOutView automatic(ui::View(layout(CrownReadoutMode::automatic)), ui::ProposedSize { 100, 30 });
    EXPECT_TRUE(automatic.find(text("readouts")));
    // The same tree is offered a new size instead of being built again, so the choice has to be
    // remade on a new layout pass, and it must also go back when the room returns.
    automatic.root().layoutFitting({ 60, 30 });
    EXPECT_FALSE(automatic.find(text("readouts")));
    EXPECT_TRUE(automatic.find(text("icons")));
    automatic.root().layoutFitting({ 100, 30 });
    EXPECT_TRUE(automatic.find(text("readouts")));
    // The fixed modes ignore the width: text keeps the 80-point readouts in an offer of 30, and
    // icons stay icons in an offer of 300.
    ui::testing::LaidOutView text_(ui::View(layout(CrownReadoutMode::text)), ui::ProposedSize { 30, 30 });
    EXPECT_TRUE(text_.find(text("readouts")));
    ui::testing::LaidOutView icons(ui::View(layout(CrownReadoutMode::icons)), ui::ProposedSize { 300, 30 });
    EXPECT_TRUE(icons.find(text("icons")));
    EXPECT_FALSE(icons.find(text("readouts")));
}

using CrownEditor = test::IslandContentFixture;

// Five fixed rows of two come first. Placed slots outside them follow, left lane before right,
// packed two to a row: gpu, cpu and volume give one row of gpu and cpu, then volume alone. The
// clock already has a fixed cell, so placing it adds nothing.
TEST_F(CrownEditor, TheCatalogueListsFixedRowsThenThePlacedOthers) {
    EXPECT_EQ(CrownEditorPane::slotCatalog({}, {}).size(), 5u);
    EXPECT_EQ(CrownEditorPane::slotCatalog({ S::time }, { S::cpu, S::volume }).back(), (std::vector { S::cpu, S::volume }));
    const auto rows = CrownEditorPane::slotCatalog({ S::gpu }, { S::cpu, S::volume });
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5], (std::vector { S::gpu, S::cpu }));
    EXPECT_EQ(rows[6], (std::vector { S::volume }));

    model->crownLayout = CrownLayout { {}, {} };
    const CrownEditorPane pane { model, presentation };
    ui::testing::LaidOutView empty(pane, ui::ProposedSize { 595, 300 }, island());
    // With both lanes empty each of the 5 × 2 fixed cells reads Off, which gives ten.
    EXPECT_EQ(empty.findAll(text("Off")).size(), 10u);
    EXPECT_TRUE(empty.find(text("Header widgets")));
    EXPECT_TRUE(empty.find(label("Done editing header widgets")));
}

// The columns belong to the catalogue, not to the lanes: date is placed in the right lane here,
// yet its cell stands in the left column. The placed cpu and gpu fill a sixth row, one in each
// column, so added cells are held to the same edge as fixed ones.
TEST_F(CrownEditor, EveryPlacementControlOfAColumnEndsAtTheColumnsEdgeWithOrWithoutOptions) {
    // The left column mixes cells with an options control (clock, date, battery) and cells without one
    // (weather, timer, the kept cpu); both columns are half the pane whatever their cells hold.
    model->crownLayout = CrownLayout { { S::time, S::cpu }, { S::date, S::gpu } };
    for (const double factor : { 1.0, 1.25 }) {
        const CrownEditorPane pane { model, presentation };
        ui::testing::LaidOutView v(pane, ui::ProposedSize { 595 * factor, 400 * factor },
                                   island().with<IslandLayoutScaleKey>({ factor, 2 }));
        // Controls are found by their accessibility label, such as "Clock placement", and compared
        // by trailing edge. The first cell of each column serves as the reference.
        const auto edge = [&](const char* name) { return v.frameOf(label(std::string(name) + " placement")).maxX(); };
        for (const char* left : { "Date", "Battery", "Weather", "Timer", "CPU" }) EXPECT_NEAR(edge(left), edge("Clock"), 0.5) << left;
        for (const char* right : { "Wi-Fi", "Bluetooth", "Windows", "Pin Island", "GPU" })
            EXPECT_NEAR(edge(right), edge("Notifications"), 0.5) << right;
        // The comparisons above would also pass if a whole column were shifted, so one edge is
        // checked against an absolute position: 577 at factor 1 and 721.25 at 1.25.
        EXPECT_NEAR(v.frameOf(label("Notifications placement")).maxX(), (595 - 12 - 6) * factor, 1) << factor;
    }
}

// The entries keep one order: 0 is Off, 1 the divider, 2 Left and 3 Right. Three slots fill a
// lane; a full lane is marked and disabled for a slot from outside, but stays open to a slot
// already in it, since that is only a change of order.
TEST_F(CrownEditor, PlacementEntriesRefuseAFullLaneAndMoveToTheEnd) {
    model->crownLayout = CrownLayout { { S::time, S::date, S::battery }, { S::wifi } };
    const CrownEditorPane pane { model, presentation };
    const auto titles = [](const std::vector<ui::MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.kind == ui::MenuEntry::Kind::divider ? "—" : e.title);
        return out;
    };
    const auto weather = pane.placementEntries(S::weather);
    EXPECT_EQ(titles(weather), (std::vector<std::string> { "Off", "—", "Left (full)", "Right" }));
    EXPECT_TRUE(weather[0].checked);
    for (const auto& e : weather) EXPECT_EQ(e.symbolName, "") << e.title << ": the menu draws the check mark itself";
    EXPECT_TRUE(weather[2].disabled);
    EXPECT_FALSE(weather[3].disabled);
    const auto time = pane.placementEntries(S::time);
    EXPECT_EQ(titles(time), (std::vector<std::string> { "Off", "—", "Left", "Right" }));
    EXPECT_TRUE(time[2].checked);
    EXPECT_FALSE(time[2].disabled);
    EXPECT_EQ(pane.placementWord(S::time), "Left");
    EXPECT_EQ(pane.placementWord(S::weather), "Off");

    // The action edits the model itself: time leaves the left lane and joins the right one behind
    // wifi, which also frees a place on the left.
    time[3].action();  // "Right"
    EXPECT_EQ(model->crownLayout.get(), (CrownLayout { { S::date, S::battery }, { S::wifi, S::time } }));
    pane.placementEntries(S::wifi)[0].action();  // "Off"
    EXPECT_EQ(model->crownLayout->right, (std::vector { S::time }));
    pane.placementEntries(S::weather)[0].action();  // off when off: nothing
    model->crownLayout = CrownLayout { { S::date }, {} };
    // The action for weekday works on date, so the date already on the left moves to the right and
    // no weekday slot appears in the layout.
    pane.placementEntries(S::weekday)[3].action();
    EXPECT_EQ(model->crownLayout.get(), (CrownLayout { {}, { S::date } })) << "the weekday readouts are placed as date";
}

// The settings are fixed first, so the summaries don't depend on what the model started with. Each
// summary is worked out from the model when asked for, which is why it turns from hidden to shown
// after the toggle. A slot without options, such as wifi, gives an empty one.
TEST_F(CrownEditor, OptionSummariesAndEntriesFollowTheSettings) {
    const CrownEditorPane pane { model, presentation };
    model->crownClockShowsSeconds = false;
    model->crownDateFormat = CrownDateFormat::dayAndDate;
    model->crownBatteryPercentagePlacement = BatteryPlacement::beside;
    EXPECT_EQ(pane.optionsSummary(S::time), "Seconds hidden");
    EXPECT_EQ(pane.optionsSummary(S::date), "Day + Date");
    EXPECT_EQ(pane.optionsSummary(S::battery), "Percentage beside");
    EXPECT_EQ(pane.optionsSummary(S::wifi), "");
    pane.optionsEntries(S::time)[0].action();
    EXPECT_TRUE(model->crownClockShowsSeconds.get());
    EXPECT_EQ(pane.optionsSummary(S::time), "Seconds shown");

    // The order of the list matters to the indices below: 1 is day and date, 2 the day of the
    // week, 3 date and time. The check mark shows the setting that held when the list was built.
    const auto dates = pane.optionsEntries(S::date);
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_TRUE(dates[1].checked);
    // The expected sample comes from the same formatter and the model's clock, so the test holds
    // on whatever day that clock shows. Seconds are asked for, but the day format has none to
    // show.
    const std::string sample = crownClockText(model->clock.now.get(), {}, {}, true, CrownDateFormat::day);
    EXPECT_EQ(dates[2].title, "Day of Week \u2014 " + sample);
    dates[3].action();
    EXPECT_EQ(model->crownDateFormat.get(), CrownDateFormat::dateAndTime);
    // Entry 1 is checked because the placement was set to beside at the start; entry 0 then
    // switches it to inside.
    const auto battery = pane.optionsEntries(S::battery);
    EXPECT_EQ(battery[0].title, "Inside");
    EXPECT_TRUE(battery[1].checked);
    battery[0].action();
    EXPECT_EQ(model->crownBatteryPercentagePlacement.get(), BatteryPlacement::inside);

    ui::testing::LaidOutView drawn(pane, ui::ProposedSize { 595, 300 }, island());
    EXPECT_TRUE(drawn.find(label("Date display options")));
    EXPECT_TRUE(drawn.find(label("Header display")));
    EXPECT_EQ(CrownEditorPane::modeHelp(CrownReadoutMode::icons), "Always show icons in the header.");
}

}
}

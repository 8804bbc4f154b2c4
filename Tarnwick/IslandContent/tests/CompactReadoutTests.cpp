// The hour labels, the lanes and rows of the resting island, and its three compact layouts.
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "Foundation/Text.hpp"
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/Island/CompactDisplayLayout.hpp"
#include "Tarnwick/IslandContent/CompactDisplayReadout.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using ui::testing::identifier;
using ui::testing::LaidOutView;
using ui::testing::symbol;
using ui::testing::text;

// ICU writes the day period after a narrow no-break space in newer data; the test reads any space as one.
std::string spaced(std::string s) {
    // Each kind of space is replaced until find no longer meets it. The loop ends because the
    // plain space put in matches neither pattern, and the length comes from the pattern itself
    // since the two encode to different byte counts.
    for (const char* wide : { "\u202F", "\u00A0" })
        for (std::size_t at; (at = s.find(wide)) != std::string::npos;) s.replace(at, std::string(wide).size(), " ");
    return s;
}

TEST(CompactIslandReadoutLayout, HourLabelsFollowTheLocalesClock) {
    // The five samples stand for the hours 0, 6, 12, 18 and 24. On a twelve-hour clock the last
    // wraps round to "12 AM" again, while the German clock below tells it apart from the first as
    // "24".
    const auto twelve = CompactIslandReadoutLayout::hourLabelSamples("en_US");
    std::array<std::string, 5> read;
    std::transform(twelve.begin(), twelve.end(), read.begin(), spaced);
    EXPECT_EQ(read, (std::array<std::string, 5> { "12 AM", "6 AM", "12 PM", "6 PM", "12 AM" }));
    EXPECT_EQ(CompactIslandReadoutLayout::hourLabelSamples("de_DE"), (std::array<std::string, 5> { "00", "06", "12", "18", "24" }));
    // Two digits of the locale's own.
    EXPECT_EQ(CompactIslandReadoutLayout::hourLabelSamples("fa_IR")[1], "\u06F0\u06F6");
}

TEST(CompactIslandReadoutLayout, TheClockColumnWidensForSecondsOrATwelveHourClock) {
    // Only the plain 24-hour clock gets the narrow column, 35 wide with a gap of 14. Seconds or a
    // twelve-hour locale alone is enough for 62 and 8, so the wider column takes a smaller gap.
    const struct {
        bool seconds;
        const char* locale;
        double width, gap;
    } cases[] = { { false, "de_DE", 35, 14 }, { true, "de_DE", 62, 8 }, { false, "en_US", 62, 8 } };
    for (const auto& c : cases) {
        const CompactIslandReadoutLayout layout { 83, c.seconds, false, c.locale };
        EXPECT_EQ(layout.clockWidth(), c.width) << c.locale << c.seconds;
        EXPECT_EQ(layout.clockGap(), c.gap) << c.locale << c.seconds;
    }
}

// A plain colour has no content size that matters here, so the frame found under its identifier is
// the one the layout gave it.
ui::View column(const char* name) { return ui::Color::red.accessibilityIdentifier(name); }

TEST(ExternalCompactReadout, TheActivityColumnShowsOnlyWithAWidth) {
    // A scale other than 1 shows that both widths and gaps are multiplied: a 62 column becomes
    // 77.5 and a 16 gap becomes 20.
    const double f = 1.25;
    const auto env = ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 });
    // The first pair holds the clock and activity widths. An activity width of 0 drops that column
    // from the tree, and its second gap goes with it, so the battery follows the clock directly.
    LaidOutView without(ExternalCompactReadout { { 62, 0 }, column("clock"), column("activity"), column("battery") }.frame(ui::height(20)),
                        ui::ProposedSize(400.0, 20.0), env);
    EXPECT_FALSE(without.find(identifier("activity")));
    const Rect clock = without.frameOf(identifier("clock")), battery = without.frameOf(identifier("battery"));
    EXPECT_DOUBLE_EQ(clock.width(), 62 * f);
    EXPECT_DOUBLE_EQ(battery.minX() - clock.maxX(), 16 * f);
    // The space left of the clock must equal the space right of the battery within the 400
    // proposed.
    EXPECT_DOUBLE_EQ(clock.minX() - 0, 400 - battery.maxX());  // centred

    // Now the activity column has a width, so it stands between the other two with a full gap on
    // both sides: 43.75 for the clock, 20, then 77.5 for the activity and 20 again.
    LaidOutView with(ExternalCompactReadout { { 35, 62 }, column("clock"), column("activity"), column("battery") }.frame(ui::height(20)),
                     ui::ProposedSize(400.0, 20.0), env);
    const Rect activity = with.frameOf(identifier("activity"));
    EXPECT_DOUBLE_EQ(activity.width(), 62 * f);
    EXPECT_DOUBLE_EQ(activity.minX() - with.frameOf(identifier("clock")).maxX(), 16 * f);
    EXPECT_DOUBLE_EQ(with.frameOf(identifier("battery")).minX() - activity.maxX(), 16 * f);
}

struct CompactContent : test::IslandContentFixture {};

TEST_F(CompactContent, ALaneCentresItsReadoutBetweenTheOuterInsetAndTheNotchOrPushesItAgainstTheNotch) {
    model->clockLocale = "de_DE";  // a 35 pt clock
    const auto readout = [](EarSlot) { return column("readout"); };
    const struct {
        EarPosition side;
        double earWidth;
        // Frames are relative to the lane. On the left the 14 inset comes first, so 14 + 17 = 31,
        // and 31 + 35 = 66 leaves 17 before the notch at 83. On the right the notch is at 0, so
        // the readout starts at 17 and the inset lies at the far end.
        Rect expected;
    } cases[] = {
        // (83 − 14 − 35) / 2 = 17 before the notch.
        { EarPosition::left, 83, { 31, 0, 35, 20 } },
        { EarPosition::right, 83, { 17, 0, 35, 20 } },
        // Narrower than inset and readout: no padding, against the notch, clipped to its own width.
        { EarPosition::left, 40, { 5, 0, 35, 20 } },
        { EarPosition::right, 40, { 0, 0, 35, 20 } },
    };
    // The 40 wide lanes cannot hold 14 + 35 = 49. The left readout then ends at the notch, 40 − 35
    // = 5, and the right one starts there, at 0. The lane keeps the ear's width even so.
    for (const auto& c : cases) {
        LaidOutView lane(CompactDisplayLane { model, c.side, c.earWidth, 14, readout }.frame(ui::height(20)), {}, island(), nullptr, &loop.main());
        EXPECT_EQ(lane.size().width, c.earWidth);
        EXPECT_EQ(lane.frameOf(identifier("readout")), c.expected) << int(c.side) << " " << c.earWidth;
    }
}

TEST_F(CompactContent, TheTimerLayoutEndsTheClockItsGapBeforeTheNotch) {
    model->clockLocale = "de_DE";
    model->startTimer(10);
    const struct {
        bool seconds;
        double compactWidth;
        // The expected middle is the leading padding plus half the clock column, 35 or 62 wide.
        double clockMidX;
    } cases[] = {
        { false, 366, 34 + 35 / 2.0 },  // 83 − 35 − 14 = 34
        { true, 366, 13 + 62 / 2.0 },   // 83 − 62 − 8 = 13
        { false, 260, 35 / 2.0 },       // a 30 pt band: never a negative padding
    };
    for (const auto& c : cases) {
        model->clockShowsSeconds = c.seconds;
        // The geometry is copied, changed and assigned back whole, which leaves its other values
        // as the fixture set them.
        NotchGeometry geometry = presentation->geometry.get();
        // The band beside the notch is half of what its 200 leaves: (366 − 200) / 2 = 83 and (260
        // − 200) / 2 = 30. In the last case 30 − 35 − 14 would be −19, so the padding stops at 0
        // and the middle is 17.5.
        geometry.compactSize.width = c.compactWidth;
        presentation->geometry = geometry;
        const auto laid = compact(view.compactActivityContent());
        EXPECT_DOUBLE_EQ(laid->frameOf(text(model->timerReadoutText())).midX(), c.clockMidX) << c.seconds << " " << c.compactWidth;
        EXPECT_TRUE(laid->find(symbol("timer")));
    }
}

TEST_F(CompactContent, TheSlotLayoutSitsInTheNotchBandAndTheExternalRowShowsTheTimerOnlyWithItsColumn) {
    const auto slots = compact(view.compactSlotContent());
    const double notchHeight = presentation->geometry->notchRect.height();
    // The battery ear's glyph, level with the notch at the island's bottom.
    const auto& b = model->battery.get();
    // The label is built from the model's own battery values, so the lookup matches whatever
    // charge the fixture reports.
    const Rect battery = slots->frameOf(ui::testing::label(BatteryGlyphView { b.percentage, b.isCharging, b.isPluggedIn }.accessibilityLabel()));
    EXPECT_GT(battery.minY(), 42 - notchHeight - 0.001);
    // The left band and the notch take 83 + 200, so the glyph must lie in the right ear.
    EXPECT_GT(battery.minX(), 83 + 200);

    // From here the island is on a display without a notch, where the external row applies.
    presentation->geometry = plainGeometry();
    model->startTimer(5);
    EXPECT_TRUE(compact(view.externalCompactContent())->find(symbol("timer")));
    model->compactDisplayLayout = model->compactDisplayLayout->setting(EarSlot::timer, EarPosition::right);
    // The ear shows the timer, so the row gives it no column of its own: only the ear's symbol.
    EXPECT_EQ(compact(view.externalCompactContent())->findAll(symbol("timer")).size(), 1u);
    // The activity part asked for on its own with 0 stays empty although the timer is still
    // running.
    EXPECT_FALSE(compact(view.externalActivityReadout(0))->find(symbol("timer")));
}

TEST_F(CompactContent, ReadoutsShowTheirSlotAndReadNotificationsAsACount) {
    // A new tree is laid out per call, so a readout reflects the model as it stands at that
    // moment.
    const auto readout = [&](EarSlot slot, bool placeholder = false) {
        return std::make_unique<LaidOutView>(CompactDisplayReadout { model, slot, placeholder }.frame(ui::size(62, 20)), ui::ProposedSize {},
                                             island(), nullptr, &loop.main());
    };
    // An empty slot draws the plus only when asked for a placeholder.
    EXPECT_FALSE(readout(EarSlot::none)->find(symbol("plus")));
    const auto placeholder = readout(EarSlot::none, true);
    const auto plus = placeholder->get(symbol("plus"));
    ASSERT_TRUE(plus.color());
    // Colour alpha and view opacity are multiplied, so the check holds however the half strength
    // is split between them.
    EXPECT_NEAR(plus.color()->rgba.alpha * plus.opacity(), ui::hierarchicalColor(0, ui::ColorScheme::dark).alpha * 0.5, 1e-9);

    AppNotificationState note;
    note.deliveredAt = Date::now();
    // Three copies of the same note count as three, so the label counts entries in the history and
    // does not merge equal ones.
    model->notificationHistory = std::vector<AppNotificationState>(3, note);
    EXPECT_TRUE(readout(EarSlot::notifications)->find(ui::testing::label("3 unread notifications")));
    EXPECT_TRUE(readout(EarSlot::time)->find(text(model->clockText())));
    EXPECT_FALSE(readout(EarSlot::cpu)->find(symbol("cpu")));  // not a compact readout: nothing
}

TEST_F(CompactContent, ClearModeDrawsTheReadoutsInTheDarkScheme) {
    model->compactIslandMode = IslandViewModel::CompactIslandMode::clear;
    // The environment asks for light, so a dark colour found below can only come from the clear
    // mode's own override.
    const auto light = std::make_unique<LaidOutView>(view.compactSlotContent().frame(ui::size(366, 42)), ui::ProposedSize {},
                                                     island().with<ui::ColorSchemeKey>(ui::ColorScheme::light), nullptr, &loop.main());
    const auto color = light->get(text(model->clockText())).color();
    ASSERT_TRUE(color);
    // Were the two schemes' red values equal, the last check would pass without proving anything.
    ASSERT_NE(ui::hierarchicalColor(0, ui::ColorScheme::dark).red, ui::hierarchicalColor(0, ui::ColorScheme::light).red);
    EXPECT_EQ(color->rgba.red, ui::hierarchicalColor(0, ui::ColorScheme::dark).red);
}

}
}

// The practice's window pictures against the recording canvas with fixed text metrics (half an em a
// character, ascent 0.8 em): the highlighted rows and their separators, the open note and message, the mail's
// paragraph boxes, the calendar's cells and chips, and a selection outside the mail's six messages.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Sim/FixedMetricTextShaper.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tarnwick/Learning/IslandPracticeWindowArt.hpp"

namespace tarnwick {
namespace {

using platform::Color;
using Command = platform::sim::RecordingCanvas::Command;
using DrawKind = platform::sim::RecordingCanvas::Kind;
using Art = IslandPracticeWindowArt::Window;

// Fills are looked up by exact colour equality, with no tolerance, so these components must equal
// the ones the art paints with. A tint that differs slightly makes a lookup come back empty.
constexpr Color artRule = Color::rgb(0.9, 0.9, 0.92);
constexpr Color artPrimary = Color::white(0.11);
constexpr Color artSecondary = Color::rgb(0.47, 0.47, 0.5);
constexpr Color artLightGrey = Color::rgb(0.7, 0.7, 0.73);
constexpr Color artBlue = Color::rgb(0, 0.48, 1);
constexpr Color artNoteHighlight = Color::rgb(1.0, 0.9, 0.55);
constexpr Color artRed = Color::rgb(1, 0.231, 0.188);
constexpr Color artWhite = Color::white(1);

// Compares the top-left corner and the size, with 0.01 points of slack, because columns such as
// 1040 / 7 = 148.571... do not come out as exact doubles.
bool near(const Rect& a, const Rect& b) {
    return std::abs(a.minX() - b.minX()) < 0.01 && std::abs(a.minY() - b.minY()) < 0.01 && std::abs(a.width() - b.width()) < 0.01
        && std::abs(a.height() - b.height()) < 0.01;
}

// One picture drawn into a recording canvas.
struct ArtRecording {
    platform::sim::RecordingCanvas canvas;
    platform::sim::FixedMetricTextShaper shaper;

    // Draws at once, so a test only reads the finished recording. The save depth must be back at
    // 0, otherwise the art would leave a clip or transform on its caller's canvas. These are
    // EXPECTs because gtest's fatal assertions cannot be used in a constructor.
    explicit ArtRecording(const Art& art, const Rect& rect = { 0, 0, 1040, 800 }) {
        EXPECT_TRUE(IslandPracticeWindowArt::draw(art, canvas, shaper, rect));
        EXPECT_EQ(canvas.saveDepth(), 0);
    }
    // Returns the bounds of the solid fills in exactly this colour. A fill without paint, or with
    // a paint that is no plain Color, is passed over.
    std::vector<Rect> fills(Color color) const {
        std::vector<Rect> out;
        for (const auto* c : canvas.commands(DrawKind::fill))
            if (c->paint && std::get_if<Color>(&*c->paint) && *std::get_if<Color>(&*c->paint) == color) out.push_back(c->bounds);
        return out;
    }
    // True when at least one fill of the colour lies on `r`; further fills of that colour
    // elsewhere do not matter.
    bool fills(Color color, const Rect& r) const {
        const auto all = fills(color);
        return std::any_of(all.begin(), all.end(), [&](const Rect& f) { return near(f, r); });
    }
    // The separators: rule-coloured lines one point high and `width` long.
    std::vector<double> separatorsOfWidth(double width) const {
        std::vector<double> ys;
        // The width tells row separators from other rules in the same colour. The tests compare
        // the returned tops as an ordered vector, so the order of recording counts, top to bottom.
        for (const Rect& r : fills(artRule))
            if (r.height() == 1 && std::abs(r.width() - width) < 0.01) ys.push_back(r.minY());
        return ys;
    }
    std::vector<const Command*> texts(const std::string& t) const { return canvas.texts(t); }
    // Picks a text by its font size too, since the same words can stand both in a list row and in
    // the open item. Returns nullptr when none has exactly that size.
    const Command* text(const std::string& t, double size) const {
        for (const auto* c : canvas.texts(t))
            if (c->run.font.size == size) return c;
        return nullptr;
    }
    // The command must carry a plain Color: `std::get` throws for another kind of paint.
    static Color color(const Command* c) { return std::get<Color>(*c->paint); }
};

// Separator i lies below row i, so a selected row loses number `selected` and the one above it,
// `selected - 1`. Row 3 drops 2 and 3 and leaves 0, 1, 4, 5, while row 0 has none above and drops
// only its own. The cases also show that just the first row opens the weekend note; rows 1, 3 and
// 5 all open the groceries.
TEST(IslandPracticeWindowArt, NotesHighlightTheSelectedRowAndDropTheSeparatorsAroundIt) {
    const struct {
        int selected;
        std::vector<int> separated;
        const char* title;
        const char* dateLine;
    } cases[] = {
        { 0, { 1, 2, 3, 4, 5 }, "Weekend Plans", "September 24, 2026 at 9:41 AM" },
        { 1, { 2, 3, 4, 5 }, "Groceries", "September 23, 2026 at 6:12 PM" },
        { 3, { 0, 1, 4, 5 }, "Groceries", "September 23, 2026 at 6:12 PM" },
        { 5, { 0, 1, 2, 3 }, "Groceries", "September 23, 2026 at 6:12 PM" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        const ArtRecording art(Art::notes(c.selected));
        const auto highlights = art.fills(artNoteHighlight);
        ASSERT_EQ(highlights.size(), 1u);
        // Rows are 78 apart and the highlight is 72 high: for row 3 it runs from 336 to 408, and
        // that row's separator would be at 410.
        EXPECT_TRUE(near(highlights[0], { 260, 102 + 78.0 * c.selected, 284, 72 }));
        std::vector<double> expected;
        for (int i : c.separated) expected.push_back(176 + 78.0 * i);
        EXPECT_EQ(art.separatorsOfWidth(260), expected);
        const auto* title = art.text(c.title, 32);
        ASSERT_TRUE(title);
        // A text's origin is its baseline, so the ascent is added to the top of the line: 112 +
        // 25.6 = 137.6 for the 32-point title.
        EXPECT_EQ(title->origin, (Point { 597, 112 + 0.8 * 32 }));
        EXPECT_EQ(art.texts(c.dateLine).size(), 1u);
        // The other note's name may still appear in the list, so only its 32-point form has to be
        // missing.
        EXPECT_EQ(art.text(c.selected == 0 ? "Groceries" : "Weekend Plans", 32), nullptr);
    }
}

TEST(IslandPracticeWindowArt, DoneChecklistItemsAreGreyAndStruckThroughTheOthersRinged) {
    const ArtRecording art(Art::notes(1));
    const auto* done = art.texts("Oat milk").at(0);
    EXPECT_EQ(ArtRecording::color(done), artSecondary);
    // Eight characters of half an em at 17 points make 68, and the strike must be as long as the
    // text.
    const double width = 8 * 17 * 0.5;  // "Oat milk" at 17 points
    const auto greys = art.fills(artSecondary);
    // The strike is recorded as a fill one point high rather than as a stroke. It has to start at
    // the text's left edge, 633, and fall within the 17 points below 180.
    EXPECT_TRUE(std::any_of(greys.begin(), greys.end(), [&](const Rect& r) {
        return r.height() == 1 && r.minX() == 633 && std::abs(r.width() - width) < 0.01 && r.minY() > 180 && r.minY() < 180 + 17;
    })) << "the strikethrough across the first item";
    const auto* open = art.texts("Eggs").at(0);
    EXPECT_EQ(ArtRecording::color(open), artPrimary);
    // The same search over the open item's line must find nothing, or open items would look done.
    EXPECT_FALSE(std::any_of(greys.begin(), greys.end(), [&](const Rect& r) { return r.height() == 1 && r.minY() > 340 && r.minY() < 364; }));
    // Seven open items, each a ring.
    const auto strokes = art.canvas.commands(DrawKind::stroke);
    // The line width and the grey together single out the rings from other strokes in the picture.
    EXPECT_EQ(std::count_if(strokes.begin(), strokes.end(),
                            [](const Command* c) { return c->strokeStyle.lineWidth == 1.5 && c->paint == platform::Paint(Color::white(0.72)); }),
              7);

    // The weekend note's headings: each next one a row for the heading and one per item, plus 14, lower.
    const ArtRecording weekend(Art::notes(0));
    EXPECT_EQ(weekend.text("Saturday", 19)->origin.y, 176 + 0.8 * 19);
    // The first heading's block is 174 high, which puts the second baseline at 176 + 174 + 15.2 =
    // 365.2.
    EXPECT_EQ(weekend.text("Sunday", 19)->origin.y, 176 + 174 + 0.8 * 19);
}

// Messages 0, 1 and 4 carry a blue dot until they are selected, so opening 4 leaves dots on 0 and
// 1. The selected row also loses the separators on both its sides, as in the notes. Indices 7 and
// -1 check both ends of the range: nothing is highlighted, no dot or separator is lost, and the
// first message is opened.
TEST(IslandPracticeWindowArt, MailOpensTheSelectedMessageAndNeverReadsPastTheSixth) {
    const Color teal = Color::rgb(0.2, 0.7, 0.62), lavender = Color::rgb(0.62, 0.56, 0.86);
    const struct {
        int selected;
        bool highlighted;
        std::vector<int> separated;
        std::vector<int> dots;
        const char* sender;
        const char* initials;
        Color avatar;
        const char* bodyMark;
    } cases[] = {
        { 0, true, { 1, 2, 3, 4, 5 }, { 1, 4 }, "Nora Whitfield", "NW", lavender, "Let me know if that still works!" },
        { 1, true, { 2, 3, 4, 5 }, { 0, 4 }, "Wanderly Travel", "WT", teal, "Confirmation K7Q4ZP" },
        { 4, true, { 0, 1, 2, 5 }, { 0, 1 }, "Sam Okafor", "SO", lavender, "Let me know if that still works!" },
        // Outside the six messages: the first one's header and body, no row highlighted.
        { 7, false, { 0, 1, 2, 3, 4, 5 }, { 0, 1, 4 }, "Nora Whitfield", "NW", lavender, "Let me know if that still works!" },
        { -1, false, { 0, 1, 2, 3, 4, 5 }, { 0, 1, 4 }, "Nora Whitfield", "NW", lavender, "Let me know if that still works!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        const ArtRecording art(Art::mail(c.selected));
        // For an index out of range this is where a highlight would land if the art did not check
        // it: y = 792 for 7 and -24 for -1.
        const bool rowFilled = art.fills(artBlue, { 260, 78 + 102.0 * c.selected, 314, 96 });
        EXPECT_EQ(rowFilled, c.highlighted);
        std::vector<double> expected;
        for (int i : c.separated) expected.push_back(177 + 102.0 * i);
        EXPECT_EQ(art.separatorsOfWidth(280), expected);
        for (int i = 0; i < 6; ++i) {
            // Dots share the highlight's blue, so position and size tell them apart. Row 4's dot
            // is at 78 + 408 + 18 = 504.
            const bool dot = art.fills(artBlue, { 268, 78 + 102.0 * i + 18, 10, 10 });
            EXPECT_EQ(dot, std::find(c.dots.begin(), c.dots.end(), i) != c.dots.end()) << "row " << i;
        }
        const auto senders = art.texts(c.sender);
        // The sender can also be named in the list, so one text at the header's place is enough;
        // its baseline is 90 + 12.8 = 102.8.
        EXPECT_TRUE(std::any_of(senders.begin(), senders.end(), [](const Command* t) { return t->origin == Point { 675, 90 + 0.8 * 16 }; }))
            << "the header names the sender";
        EXPECT_TRUE(art.fills(c.avatar, { 615, 90, 46, 46 }));
        // Fatal, because the next line indexes the first match.
        ASSERT_EQ(art.texts(c.initials).size(), 1u);
        EXPECT_EQ(ArtRecording::color(art.texts(c.initials)[0]), artWhite);
        EXPECT_EQ(art.texts(c.bodyMark).size(), 1u);
    }
    // The highlighted row's texts are white.
    const ArtRecording first(Art::mail(0));
    EXPECT_EQ(ArtRecording::color(first.texts("Brunch on Saturday?").at(0)), artWhite);
    EXPECT_EQ(ArtRecording::color(first.texts("Your trip itinerary: Portland").at(0)), artPrimary);
}

TEST(IslandPracticeWindowArt, AParagraphOfSixtyOneCharactersTakesTheTallBox) {
    // The limit is inclusive: 60 characters still fit the low box and the 61st calls for the tall
    // one. The accented letter takes two bytes in UTF-8, so that text is 120 bytes long and would
    // get 54 if bytes were counted. An empty paragraph still takes a low box.
    const struct {
        std::string text;
        double height;
    } cases[] = {
        { std::string(60, 'a'), 26 },
        { std::string(61, 'a'), 54 },
        { [] { std::string s; for (int i = 0; i < 60; ++i) s += "\u00E9"; return s; }(), 26 },  // characters, not bytes
        { "", 26 },
    };
    for (const auto& c : cases) EXPECT_EQ(IslandPracticeWindowArt::mailParagraphHeight(c.text), c.height) << c.text;

    // The brunch mail's third paragraph is 61 characters: the one after it starts 54 + 18 below it.
    const ArtRecording art(Art::mail(0));
    // One low and two tall boxes with 18 between them: 228 + 44 + 72 + 72 = 416, which gives a
    // baseline of 428.8.
    const double after = 228 + (26 + 18) + (54 + 18) + (54 + 18);
    EXPECT_EQ(art.texts("Let me know if that still works!").at(0)->origin, (Point { 615, after + 0.8 * 16 }));
}

TEST(IslandPracticeWindowArt, TheCalendarGreysOtherMonthsAndPutsTodayOnARedCapsule) {
    const ArtRecording art(Art::calendar());
    // Seven columns of about 148.57 and, under a 160-point head, five rows of 128.
    const double column = 1040.0 / 7, row = (800.0 - 160) / 5;
    for (const char* day : { "30", "31" }) {
        const auto all = art.texts(day);
        ASSERT_FALSE(all.empty()) << day;
        // A day number can occur twice in the grid, once for August and once for September.
        // August's is in the top row, so the smallest y picks it.
        const auto* first = *std::min_element(all.begin(), all.end(), [](auto* a, auto* b) { return a->origin.y < b->origin.y; });
        EXPECT_EQ(ArtRecording::color(first), artLightGrey) << day << " of August";
        // Two characters at 15 points are 15 wide, so origin plus 15 is the right edge: about
        // 136.57 for the 30th in the first column.
        EXPECT_NEAR(first->origin.x + 15 * 0.5 * 2, (day[1] == '0' ? 1 : 2) * column - 12, 0.01) << "right-aligned 12 before the edge";
    }
    // The grid starts on August 30, so September 24 is cell 25, which is row 3, column 4 (3 * 7 +
    // 4).
    const Rect todayCell { 4 * column, 160 + 3 * row, column, row };
    EXPECT_TRUE(art.fills(artRed, { todayCell.maxX() - 40, todayCell.minY() + 6, 32, 28 }));
    const auto* today = art.texts("24").at(0);
    EXPECT_EQ(ArtRecording::color(today), artWhite);
    EXPECT_EQ(today->run.font.weight, platform::FontWeight::semibold);
    // The capsule starts 40 before the cell's right edge and is 32 wide, so its middle is 24
    // before that edge; half the number's width is 7.5.
    EXPECT_NEAR(today->origin.x, todayCell.maxX() - 24 - 7.5, 0.01) << "centred on the capsule";

    // One bar spans three columns, 2 to 4, in row 2, and is inset 6 at either end, hence 12 off
    // the width.
    const Rect offsite { 2 * column + 6, 160 + 2 * row + 42, 3 * column - 12, 22 };
    EXPECT_TRUE(art.fills(artRed.withAlpha(0.85), offsite));
    const auto* title = art.texts("Team offsite").at(0);
    EXPECT_EQ(ArtRecording::color(title), artWhite);
    EXPECT_EQ(title->origin, (Point { offsite.minX() + 10, offsite.minY() + 3 + 0.8 * 12 }));

    // Drawn into another rectangle, everything moves with it.
    const ArtRecording moved(Art::calendar(), { 100, 50, 1040, 800 });
    EXPECT_TRUE(moved.fills(artWhite, { 100, 50, 1040, 800 }));
    // The old insets of 10 and 3 plus the rectangle's offset of 100 and 50.
    EXPECT_EQ(moved.texts("Team offsite").at(0)->origin, (Point { offsite.minX() + 110, offsite.minY() + 53 + 0.8 * 12 }));
}

}
}

/*
 * Paints still pictures of a notes, a mail and a calendar window from fixed sample data. The view
 * scales a canvas of fixed size to the space it gets, then the draw function moves the origin to
 * its rect, lays a white page and hands over to one routine per window kind. Those routines share
 * one set of drawing helpers and place things by fixed offsets from the left and top, with
 * right-hand parts following the width. Painting order is the layering, so fills must come before
 * the text and symbols on them. The selection changes only the notes and mail pictures.
 */
#include "Tarnwick/Learning/IslandPracticeWindowArt.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/TextShaper.hpp"
#include "Tarnwick/Lessons/PracticeContent.hpp"
#include "UI/Containers.hpp"
#include "UI/Symbols.hpp"

namespace tarnwick::IslandPracticeWindowArt {

namespace {
namespace practiceart {

using platform::Color;
using platform::Font;
using platform::FontWeight;

// The fixed light palette, whatever the system appearance.
constexpr Color primaryText = Color::white(0.11);
constexpr Color secondaryGrey = Color::rgb(0.47, 0.47, 0.5);
constexpr Color lightGrey = Color::rgb(0.7, 0.7, 0.73);
constexpr Color rule = Color::rgb(0.9, 0.9, 0.92);
constexpr Color sidebar = Color::rgb(0.94, 0.94, 0.95);
constexpr Color pane = Color::rgb(0.985, 0.985, 0.99);
constexpr Color accentBlue = Color::rgb(0, 0.48, 1);
constexpr Color accentYellow = Color::rgb(0.96, 0.76, 0);
// This colour and the next are black at low alpha, so they darken whatever was painted beneath
// them and must be filled after their background.
constexpr Color sidebarSelection = Color::rgb(0, 0, 0, 0.07);
constexpr Color controlFill = Color::rgb(0, 0, 0, 0.06);
constexpr Color white = Color::white(1);
// The system's standard colours.
constexpr Color systemRed = Color::rgb(1, 0.231, 0.188);
constexpr Color systemOrange = Color::rgb(1, 0.584, 0);
constexpr Color systemYellow = Color::rgb(1, 0.8, 0);
constexpr Color systemGreen = Color::rgb(0.204, 0.78, 0.349);
constexpr Color systemBlue = Color::rgb(0, 0.478, 1);
constexpr Color systemPurple = Color::rgb(0.686, 0.322, 0.871);

Font font(double size, FontWeight weight = FontWeight::regular) { return Font::system(size, weight); }

// The drawing primitives every picture shares, in the picture's own coordinates.
struct Painter {
    // Both members are borrowed references, so a painter must not outlive the canvas and shaper it
    // was built from.
    platform::Canvas& canvas;
    const platform::TextShaper& shaper;

    void fill(Color color, const Rect& r, double radius = 0) const {
        platform::Path path;
        if (radius > 0) path.addRoundedRect(r, radius);
        else path.addRect(r);
        canvas.fill(path, color);
    }
    void fillCircle(Color color, const Rect& r) const {
        platform::Path path;
        path.addEllipse(r);
        canvas.fill(path, color);
    }
    double width(std::string_view text, const Font& f) const { return shaper.advance(text, f); }

    // One line whose top is at `at`.
    void text(std::string_view text, const Font& f, Color color, Point at) const {
        // The canvas places text by its baseline, so the font's ascent is added to let callers
        // give the top of the line instead.
        canvas.drawText({ std::string(text), f }, { at.x, at.y + shaper.metrics(f).ascent }, color);
    }
    // The start is found by measuring first: text 30 wide that must end at 100 starts at 70.
    // Nothing is cut, so long text runs on to the left.
    void textEndingAt(std::string_view text, const Font& f, Color color, double right, double y) const {
        this->text(text, f, color, { right - width(text, f), y });
    }
    void textCentredOn(std::string_view text, const Font& f, Color color, double midX, double y) const {
        this->text(text, f, color, { midX - width(text, f) / 2, y });
    }
    // Wrapped into the box; the last line that fits ends in an ellipsis when text is left over.
    void text(std::string_view text, const Font& f, Color color, const Rect& box, double lineSpacing = 0) const {
        const double lineHeight = shaper.metrics(f).lineHeight();
        // Solves n lines plus n - 1 gaps for the height. A box 54 high with lines of 20 and
        // spacing 3 gives floor(57 / 23), so 2 lines. The lower bound of 1 means a box lower than
        // one line still shows text, which then spills past its bottom.
        const int lines = std::max(1, int(std::floor((box.height() + lineSpacing) / (lineHeight + lineSpacing))));
        const auto layout = shaper.layout(text, { .font = f, .maxWidth = box.width(), .lineLimit = lines,
                                                  .truncation = platform::TruncationMode::tail });
        for (std::size_t i = 0; i < layout.lines.size(); ++i)
            canvas.drawText({ layout.lines[i].text, layout.font },
                            { box.minX(), box.minY() + layout.lines[i].baseline + lineSpacing * double(i) }, color);
    }

    // A symbol fitted into `frame`; a name without a glyph draws nothing.
    void symbol(const std::string& name, const Rect& frame, Color color, FontWeight weight = FontWeight::regular) const {
        if (!ui::isKnownSymbol(name)) return;
        ui::drawSymbol(canvas, name, frame, color, ui::SymbolStyle { .weight = weight });
    }
    void windowControls(double x, double y) const {
        const Color colors[] = { Color::rgb(1.0, 0.37, 0.34), Color::rgb(1.0, 0.74, 0.18), Color::rgb(0.16, 0.78, 0.25) };
        // Circles of 14 at a step of 22 leave gaps of 8.
        for (int i = 0; i < 3; ++i) fillCircle(colors[i], { x + 22.0 * i, y, 14, 14 });
    }
    void caption(std::string_view text, double x, double y) const { this->text(text, font(12, FontWeight::semibold), secondaryGrey, { x, y }); }
    // The spacing runs from left edge to left edge, not between symbols: 40 leaves 18 clear beside
    // a symbol box 22 wide. It has no effect on a row of one, which is why a caller can pass 0.
    void symbolRow(const std::vector<std::string>& names, double x, double y, double spacing) const {
        for (std::size_t i = 0; i < names.size(); ++i) symbol(names[i], { x + double(i) * spacing, y, 22, 20 }, secondaryGrey);
    }
    void checklistRow(std::string_view text, bool done, double x, double y) const {
        const Rect circle { x, y + 1, 22, 22 };
        const Font f = font(17);
        if (done) {
            fillCircle(accentYellow, circle);
            symbol("checkmark", circle.insetBy(5, 5), white, FontWeight::bold);
            this->text(text, f, secondaryGrey, { x + 36, y });
            const double baseline = y + shaper.metrics(f).ascent;
            // Strikes the finished item through, 0.3 of the font size above the baseline: 5.1 at
            // size 17. Rounding keeps the line, which is 1 high, on a whole picture coordinate. It
            // is as long as the measured text, which holds because this text is drawn as one
            // unwrapped line.
            fill(secondaryGrey, { x + 36, std::round(baseline - f.size * 0.3), width(text, f), 1 });
        } else {
            platform::Path ring;
            // The inset is half the line width, so the stroke's outer edge matches the filled
            // circle of a finished item and both kinds of row line up.
            ring.addEllipse(circle.insetBy(0.75, 0.75));
            canvas.stroke(ring, Color::white(0.72), platform::StrokeStyle { .lineWidth = 1.5 });
            this->text(text, f, primaryText, { x + 36, y });
        }
    }
};

struct SidebarRow {
    std::string symbol;
    std::string name;
    std::string trailing;  // a count or a badge; empty for none
};

// The rounded sidebar of Notes and Mail, with its selected row.
void drawSidebar(const Painter& p, double height, std::string_view caption, const std::vector<SidebarRow>& rows, int selected,
                 Color symbolColor) {
    // The panel keeps a margin of 8 at the left, top and bottom and ends at x 244; the lists
    // beside it start at 260.
    p.fill(sidebar, { 8, 8, 236, height - 16 }, 18);
    p.windowControls(26, 26);
    p.caption(caption, 26, 74);
    for (int i = 0; i < int(rows.size()); ++i) {
        // Rows 30 high at a step of 34 leave 4 between them, so the selected row's fill never
        // touches its neighbours. An index that matches no row simply leaves all of them unfilled.
        const Rect row { 16, 98 + 34.0 * i, 220, 30 };
        if (i == selected) p.fill(sidebarSelection, row, 8);
        p.symbol(rows[i].symbol, { row.minX() + 10, row.minY() + 6, 20, 18 }, symbolColor);
        p.text(rows[i].name, font(14), primaryText, { row.minX() + 38, row.minY() + 6 });
        if (!rows[i].trailing.empty()) p.textEndingAt(rows[i].trailing, font(13), secondaryGrey, row.maxX() - 10, row.minY() + 6);
    }
}

// ---- Notes

struct NoteRow {
    const char* title;
    const char* date;
    const char* preview;
};
const NoteRow noteRows[] = {
    { "Weekend Plans", "9:41 AM", "Farmers market, then the ridge trail" },
    { "Groceries", "Yesterday", "Oat milk, avocados, sourdough" },
    { "Gift Ideas", "Wednesday", "A scarf for Nora, a cookbook for Priya" },
    { "Book List", "9/18/26", "Three novels for the cabin" },
    { "Workout Log", "9/15/26", "5k run in 28:40, felt strong" },
    { "Cabin Trip", "9/12/26", "Pack the hammock and the lantern" },
};

struct ChecklistItem {
    const char* text;
    bool done;
};

void drawNotes(const Painter& p, double w, double h, int s) {
    // The folder selection is fixed at row 1; the window's own selection moves only within the
    // list of notes.
    drawSidebar(p, h, "On this computer",
                { { "folder", "All notes", "26" }, { "folder", "Notes", "12" }, { "folder", "Recipes", "5" },
                  { "folder", "Travel", "4" }, { "folder", "Ideas", "3" } },
                1, accentYellow);

    p.symbolRow({ "square.grid.2x2", "trash" }, 266, 22, 40);
    p.text("Notes", font(20, FontWeight::bold), primaryText, { 270, 64 });
    for (int i = 0; i < int(std::size(noteRows)); ++i) {
        const Rect row { 260, 102 + 78.0 * i, 284, 72 };
        // The separator belongs to the row above it, so the selected row and the one before it
        // both go without: with row 2 selected, the lines under rows 1 and 2 are left out and none
        // borders the highlight.
        if (i == s) p.fill(Color::rgb(1.0, 0.9, 0.55), row, 10);
        else if (i != s - 1) p.fill(rule, { row.minX() + 12, row.maxY() + 2, row.width() - 24, 1 });
        p.text(noteRows[i].title, font(15, FontWeight::semibold), primaryText, { row.minX() + 14, row.minY() + 12 });
        p.text(noteRows[i].date, font(13, FontWeight::medium), primaryText, { row.minX() + 14, row.minY() + 38 });
        // The box starts 92 in, clear of the date, and ends 12 before the row's right edge. It is
        // a box rather than a point so that a long preview is cut with an ellipsis instead of
        // running into the editor.
        p.text(noteRows[i].preview, font(13), secondaryGrey, Rect { row.minX() + 92, row.minY() + 38, row.width() - 104, 20 });
    }

    p.fill(rule, { 552, 0, 1, h });
    // The editor begins at 553, just right of the rule, so this is the middle of what remains:
    // 826.5 for a width of 1100.
    const double editorMid = (553 + w) / 2;
    p.symbolRow({ "textformat", "checklist", "tablecells", "paperclip", "square.and.arrow.up", "square.and.pencil" }, 581, 22, 44);
    // Row 0 opens the weekend plan and any other value opens the checklist, whereas the highlight
    // in the list follows the exact index.
    const bool weekend = s == 0;
    p.textCentredOn(weekend ? "September 24, 2026 at 9:41 AM" : "September 23, 2026 at 6:12 PM", font(13), secondaryGrey, editorMid, 80);
    p.text(weekend ? "Weekend Plans" : "Groceries", font(32, FontWeight::bold), primaryText, { 597, 112 });
    // This branch draws the whole body and returns, so what follows runs for the weekend plan
    // alone.
    if (!weekend) {
        const ChecklistItem groceries[] = { { "Oat milk", true },     { "Avocados", true }, { "Sourdough loaf", false },
                                            { "Baby spinach", false }, { "Eggs", false },    { "Coffee beans", false },
                                            { "Lemons", false },       { "Parmesan", false }, { "Sparkling water", false } };
        for (int i = 0; i < int(std::size(groceries)); ++i) p.checklistRow(groceries[i].text, groceries[i].done, 597, 180 + 40.0 * i);
        return;
    }
    struct Section {
        const char* heading;
        std::vector<ChecklistItem> items;
    };
    const Section sections[] = {
        { "Saturday", { { "Farmers market at 9", true }, { "Brunch with Nora and Priya", false }, { "Hike the ridge trail", false } } },
        { "Sunday", { { "Meal prep for the week", false }, { "Call Grandma", false }, { "Return the library books", false } } },
    };
    double y = 176;
    for (const auto& section : sections) {
        p.text(section.heading, font(19, FontWeight::semibold), primaryText, { 597, y });
        for (std::size_t i = 0; i < section.items.size(); ++i)
            p.checklistRow(section.items[i].text, section.items[i].done, 597, y + 40.0 * double(i + 1));
        // The heading takes one step of 40 like an item, and 14 more separates the sections: three
        // items move y by 4 * 40 + 14 = 174, so the second heading lands at 350.
        y += 40.0 * double(section.items.size() + 1) + 14;
    }
}

// ---- Mail

struct MailMessage {
    const char* sender;
    const char* time;
    const char* subject;
    const char* preview;
    bool unread;
};
// The order matters: the open message's body and avatar colour are chosen by index 1, so moving
// the trip message means changing those tests too. The first message is also the one shown when
// the selection is out of range.
const MailMessage mailMessages[] = {
    { practiceFriendName, "9:12 AM", "Brunch on Saturday?", "Are we still on for 11? I booked a table on the patio at Juniper.", true },
    { "Wanderly Travel", "8:47 AM", "Your trip itinerary: Portland",
      "Flights, hotel and dinner are all confirmed. Here is everything in one place.", true },
    { "Garden Club", "Yesterday", "October newsletter",
      "Bulb planting season is here. Join us on the 10th for a morning in the beds.", false },
    { "Book Nook", "Yesterday", "Your order has shipped", "Good news! Your books are on their way and should arrive by Friday.", false },
    { "Sam Okafor", "Wednesday", "Re: Project timeline",
      "Thanks for the update. Thursday works for the review, I'll send an invite.", true },
    { "Trailhead", "Tuesday", "Your weekend forecast", "Clear skies on Saturday, perfect for the ridge trail. Pack layers.", false },
};
constexpr int mailMessageCount = int(std::size(mailMessages));

// Takes the first character of up to two words, skipping runs of spaces: "Sam Okafor" gives "SO"
// and a single word gives one letter. An empty or blank name gives an empty string.
std::string initials(std::string_view name) {
    std::string result;
    int parts = 0;
    std::size_t at = 0;
    while (at < name.size() && parts < 2) {
        while (at < name.size() && name[at] == ' ') ++at;
        if (at >= name.size()) break;
        // Splitting by code point rather than by byte keeps a letter outside ASCII whole.
        const auto first = platform::splitCodePoints(name.substr(at));
        if (!first.empty()) result += first.front();
        ++parts;
        while (at < name.size() && name[at] != ' ') ++at;
    }
    return result;
}

// Stacks the paragraphs from y 228, each moving the next down by its height plus 18. The heights
// are estimated from text length, not measured, so a paragraph that wraps to more lines than its
// box holds ends in an ellipsis instead of pushing the rest down.
void drawBrunchBody(const Painter& p, double x0, double width) {
    const std::string paragraphs[] = {
        std::string("Hi ") + practiceRecipientFirstName + ",",
        "Are we still on for 11? I booked a table on the patio at Juniper. It's supposed to be sunny all morning, so we can sit outside.",
        "Priya might join after her run; I'd add a chair for her then.",
        "Let me know if that still works!",
        practiceFriendFirstName,
    };
    double y = 228;
    for (const auto& paragraph : paragraphs) {
        const double height = mailParagraphHeight(paragraph);
        p.text(paragraph, font(16), primaryText, Rect { x0, y, width, height }, 3);
        y += height + 18;
    }
}

void drawItineraryBody(const Painter& p, double x0, double width) {
    p.text(std::string("Hi ") + practiceRecipientFirstName + ", your Portland trip is all set. Have a wonderful time!", font(16), primaryText,
           Rect { x0, 228, width, 26 });
    struct Card {
        const char* symbol;
        const char* title;
        const char* detail;
        Color tint;
    };
    const Card cards[] = {
        { "airplane", "Flight \u00B7 Fri, Oct 9", "SFO 7:05 AM \u2192 PDX 8:52 AM \u00B7 Seat 14A", Color::rgb(0, 0.48, 1) },
        { "bed.double", "Hotel \u00B7 3 nights", "The Riverside Inn \u00B7 Check-in 3:00 PM", Color::rgb(0.55, 0.36, 0.96) },
        { "fork.knife", "Dinner \u00B7 Sat, Oct 10", "Juniper Kitchen \u00B7 7:30 PM \u00B7 Table for 2", Color::rgb(1.0, 0.58, 0) },
        { "airplane", "Flight \u00B7 Mon, Oct 12", "PDX 5:40 PM \u2192 SFO 7:31 PM \u00B7 Seat 9C", Color::rgb(0, 0.48, 1) },
    };
    for (int i = 0; i < int(std::size(cards)); ++i) {
        // Cards 78 high at a step of 92 leave 14 between them. The four start at 276, 368, 460 and
        // 552, so the last ends at 630; the confirmation line sits at a fixed 650, and a fifth
        // card would cover its place.
        const Rect card { x0, 276 + 92.0 * i, width, 78 };
        p.fill(Color::rgb(0.965, 0.965, 0.975), card, 14);
        // A tile of 44 in a card of 78 leaves 17 above and below, which centres it.
        const Rect tile { x0 + 16, card.minY() + 17, 44, 44 };
        p.fill(cards[i].tint.withAlpha(0.14), tile, 12);
        p.symbol(cards[i].symbol, tile.insetBy(11, 11), cards[i].tint);
        p.text(cards[i].title, font(16, FontWeight::semibold), primaryText, { x0 + 76, card.minY() + 16 });
        p.text(cards[i].detail, font(14), secondaryGrey, { x0 + 76, card.minY() + 42 });
    }
    p.text("Confirmation K7Q4ZP", font(14, FontWeight::medium), secondaryGrey, { x0, 650 });
}

void drawMail(const Painter& p, double w, double h, int s) {
    // A selection outside the six messages highlights no row and opens the first message.
    const bool known = s >= 0 && s < mailMessageCount;
    const int open = known ? s : 0;
    // With -2, neither the row test nor the separator test, which compares with -3, can match an
    // index, so every row is drawn as unselected.
    const int highlighted = known ? s : -2;

    drawSidebar(p, h, "Favorites",
                { { "tray", "Inbox", "3" }, { "star", "VIPs", "" }, { "flag", "Flagged", "2" }, { "doc", "Drafts", "" },
                  { "paperplane", "Sent", "" }, { "archivebox", "Archive", "" } },
                0, accentBlue);

    // The list's right edge, 582, is also where the vertical rule is drawn further down; the two
    // numbers must change together.
    const double listRight = 252 + 330;
    p.text("Inbox", font(20, FontWeight::bold), primaryText, { 270, 18 });
    p.text("26 messages, 3 unread", font(12), secondaryGrey, { 270, 46 });
    p.symbolRow({ "line.3.horizontal.decrease.circle" }, listRight - 44, 26, 0);
    for (int i = 0; i < mailMessageCount; ++i) {
        const MailMessage& m = mailMessages[i];
        // Rows of 96 at a step of 102 leave 6 between them, with the separator in the middle of
        // that gap. The sixth row ends at 684.
        const Rect row { 260, 78 + 102.0 * i, 314, 96 };
        const bool selected = i == highlighted;
        if (selected) p.fill(accentBlue, row, 10);
        else {
            if (i != highlighted - 1) p.fill(rule, { row.minX() + 26, row.maxY() + 3, row.width() - 34, 1 });
            // The dot is drawn on unselected rows only; it has the same blue as the highlight and
            // would vanish on it.
            if (m.unread) p.fillCircle(accentBlue, { row.minX() + 8, row.minY() + 18, 10, 10 });
        }
        const Color primary = selected ? white : primaryText;
        const Color secondary = selected ? white.withAlpha(0.82) : secondaryGrey;
        p.text(m.sender, font(15, FontWeight::semibold), primary, { row.minX() + 26, row.minY() + 10 });
        p.textEndingAt(m.time, font(12), secondary, row.maxX() - 12, row.minY() + 12);
        p.text(m.subject, font(13, FontWeight::medium), primary, Rect { row.minX() + 26, row.minY() + 32, row.width() - 40, 20 });
        // The box of 40 with spacing 3 holds two lines as long as a line is no higher than 18.5,
        // since floor(43 / 21.5) is 2. Longer previews end in an ellipsis.
        p.text(m.preview, font(13), secondary, Rect { row.minX() + 26, row.minY() + 52, row.width() - 40, 40 }, 3);
    }

    p.fill(rule, { 582, 0, 1, h });
    // The reading pane starts at 583, after the rule. Its content starts at 615, 32 further in, so
    // taking 64 off this width leaves the same margin of 32 on the right.
    const double paneWidth = w - 583;
    p.symbolRow({ "envelope", "archivebox", "trash", "arrowshape.turn.up.left", "arrowshape.turn.up.left.2", "arrowshape.turn.up.right", "flag" },
                611, 22, 44);
    p.fill(rule, { 583, 66, paneWidth, 1 });

    // The index is within the table here, because an unknown selection has already been turned
    // into 0.
    const MailMessage& m = mailMessages[open];
    const double x0 = 615;
    const Rect avatar { x0, 90, 46, 46 };
    p.fillCircle(open == 1 ? Color::rgb(0.2, 0.7, 0.62) : Color::rgb(0.62, 0.56, 0.86), avatar);
    p.textCentredOn(initials(m.sender), font(17, FontWeight::semibold), white, avatar.midX(), 103);
    p.text(m.sender, font(16, FontWeight::semibold), primaryText, { x0 + 60, 90 });
    p.text(std::string("To: ") + practiceRecipientName, font(13), secondaryGrey, { x0 + 60, 114 });
    p.textEndingAt(m.time, font(13), secondaryGrey, w - 32, 92);
    p.text(m.subject, font(24, FontWeight::bold), primaryText, { x0, 160 });
    p.fill(rule, { x0, 204, paneWidth - 64, 1 });
    if (open == 1) drawItineraryBody(p, x0, paneWidth - 64);
    else drawBrunchBody(p, x0, paneWidth - 64);
}

// ---- Calendar

struct CalendarEvent {
    // The place in the grid of five weeks, counted from 0 along the rows, not the day of the
    // month: cell 27 is row 3, column 6, which is Saturday 26 September.
    int cell;
    const char* title;
    Color color;
};
// Each cell scans the whole table, so entries need not be sorted, but those sharing a cell stack
// in table order: in cell 25 the book club comes above the dry cleaning.
const CalendarEvent calendarEvents[] = {
    { 2, "Yoga", systemPurple },
    { 4, "Design review", systemBlue },
    { 8, "Labor Day", systemGreen },
    { 10, "Dentist", systemOrange },
    { 12, "Lunch with Theo", systemGreen },
    { 20, "Farmers market", systemYellow },
    { 23, "Design review", systemBlue },
    { 25, "Book club", systemPurple },
    { 25, "Pick up dry cleaning", systemOrange },
    { 27, "Brunch with Nora", systemGreen },
    { 27, "Hike", systemOrange },
    { 30, "Yoga", systemPurple },
    { 33, "Pack for Portland", systemBlue },
};
// September 2026 from Sunday 30 August: cells 2 to 31 are the month; 24 September is cell 25.
constexpr int firstDayCell = 2;
constexpr int lastDayCell = 31;
constexpr int todayCell = 25;

// Turns a grid cell into the date printed in it: cells 0 and 1 give 30 and 31 August, 2 gives 1,
// 31 gives 30, and 32 to 34 give 1 to 3 October. The literal 30 and the offset of 1 fit this month
// alone, so they must change along with the cell constants.
int dayNumber(int cell) {
    if (cell < firstDayCell) return 30 + cell;
    if (cell > lastDayCell) return cell - lastDayCell;
    return cell - 1;
}

void drawCalendar(const Painter& p, double w, double h) {
    p.fill(pane, { 0, 0, w, 60 });
    p.fill(rule, { 0, 60, w, 1 });
    p.windowControls(22, 24);
    p.symbolRow({ "sidebar.left", "plus" }, 104, 20, 40);

    const Rect control { w / 2 - 150, 14, 300, 32 };
    p.fill(controlFill, control, 16);
    const char* segments[] = { "Day", "Week", "Month", "Year" };
    for (int i = 0; i < 4; ++i) {
        // Four segments of 74 with a margin of 2 at each end fill the control's 300 exactly.
        const Rect segment { control.minX() + 2 + 74.0 * i, 16, 74, 28 };
        const bool month = i == 2;
        if (month) p.fill(white, segment, 14);
        p.textCentredOn(segments[i], font(13, month ? FontWeight::semibold : FontWeight::regular), primaryText, segment.midX(),
                        segment.minY() + 6);
    }
    const Rect search { w - 230, 14, 200, 32 };
    p.fill(controlFill, search, 16);
    p.symbol("magnifyingglass", { search.minX() + 12, 22, 16, 16 }, secondaryGrey);
    p.text("Search", font(13), secondaryGrey, { search.minX() + 36, 21 });

    // "September 2026" as one line of two weights.
    const Font bold = font(30, FontWeight::bold);
    p.text("September ", bold, primaryText, { 28, 80 });
    // The year starts where the month ends, and the measured string includes the trailing space,
    // which makes the gap between the two weights.
    p.text("2026", font(30), primaryText, { 28 + p.width("September ", bold), 80 });
    const Rect today { w - 108, 86, 76, 30 };
    p.fill(controlFill, today, 15);
    p.textCentredOn("Today", font(13, FontWeight::medium), primaryText, today.midX(), 92);

    const double columnWidth = w / 7;
    // The five rows share what is left below the header, which ends at 160; the weekday names sit
    // just above that line.
    const double rowHeight = (h - 160) / 5;
    const char* weekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    for (int c = 0; c < 7; ++c) p.textEndingAt(weekdays[c], font(13), secondaryGrey, columnWidth * (c + 1) - 12, 140);

    for (int k = 0; k < 35; ++k) {
        const int column = k % 7;
        const Rect cell { columnWidth * column, 160 + rowHeight * (k / 7), columnWidth, rowHeight };
        const bool inMonth = k >= firstDayCell && k <= lastDayCell;
        // Weekends and days of the neighbouring months get a faint grey. Only columns after the
        // first leave 1 free at the left, because column 0 has no vertical rule there.
        if (column == 0 || column == 6 || !inMonth) {
            const double inset = column == 0 ? 0 : 1;
            p.fill(Color::white(0.985), { cell.minX() + inset, cell.minY() + 1, cell.width() - inset, cell.height() - 1 });
        }
        p.fill(rule, { cell.minX(), cell.minY(), cell.width(), 1 });
        if (column != 0) p.fill(rule, { cell.minX(), cell.minY(), 1, cell.height() });
        const std::string day = std::to_string(dayNumber(k));
        // Today's number is centred in a red capsule instead of right-aligned; both forms stay
        // near the cell's top right corner.
        if (k == todayCell) {
            const Rect capsule { cell.maxX() - 40, cell.minY() + 6, 32, 28 };
            p.fill(systemRed, capsule, 14);
            p.textCentredOn(day, font(15, FontWeight::semibold), white, capsule.midX(), capsule.minY() + 4);
        } else {
            p.textEndingAt(day, font(15), inMonth ? primaryText : lightGrey, cell.maxX() - 12, cell.minY() + 10);
        }
        int j = 0;
        for (const auto& event : calendarEvents) {
            if (event.cell != k) continue;
            // The counter is read before it is raised, so the first chip sits 42 below the cell's
            // top, under the day number, and the next one 26 lower. It restarts at 0 for each
            // cell.
            const Rect chip { cell.minX() + 6, cell.minY() + 42 + 26.0 * j++, cell.width() - 12, 22 };
            p.fill(event.color.withAlpha(0.16), chip, 6);
            p.fill(event.color, { chip.minX(), chip.minY(), 4, chip.height() }, 2);
            p.text(event.title, font(12, FontWeight::medium), primaryText, Rect { chip.minX() + 10, chip.minY() + 3, chip.width() - 14, 18 });
        }
    }

    // Tuesday 15 to Thursday 17 September, across three cells.
    const Rect offsite { 2 * columnWidth + 6, 160 + 2 * rowHeight + 42, 3 * columnWidth - 12, 22 };
    p.fill(systemRed.withAlpha(0.85), offsite, 6);
    p.text("Team offsite", font(12, FontWeight::semibold), white, { offsite.minX() + 10, offsite.minY() + 3 });
}

}  // namespace practiceart
}  // namespace

// Estimates the height from the number of code points: up to 60 gives 26, room for a single line,
// and 61 or more gives 54. "Let me know if that still works!" has 32 and gets 26. The pane's width
// and the font play no part, so changing either calls for a new limit.
double mailParagraphHeight(std::string_view paragraph) { return platform::splitCodePoints(paragraph).size() < 61 ? 26 : 54; }

// Moves the origin to the rect's corner but neither scales nor clips, so the fixed offsets suit a
// rect of the canvas size; other sizes need a scale set beforehand, as the view below does. Save
// and restore keep the move from reaching the caller's later drawing.
bool draw(const Window& window, platform::Canvas& canvas, const platform::TextShaper& shaper, const Rect& rect) {
    using namespace practiceart;
    const Painter p { canvas, shaper };
    canvas.save();
    canvas.translate(rect.minX(), rect.minY());
    const double w = rect.width(), h = rect.height();
    p.fill(white, { 0, 0, w, h });
    switch (window.kind) {
    case Window::Kind::notes: drawNotes(p, w, h, window.selected); break;
    case Window::Kind::mail: drawMail(p, w, h, window.selected); break;
    case Window::Kind::calendar: drawCalendar(p, w, h); break;
    }
    canvas.restore();
    return true;
}

// The window is captured by value, since the closure runs after this function has returned.
ui::View image(const Window& window) {
    return ui::View(ui::CanvasView([window](ui::DrawingContext& context) {
                        // With no area there is nothing to show, and a scale of 0 would flatten
                        // the drawing.
                        if (context.size.width <= 0 || context.size.height <= 0) return;
                        context.canvas.save();
                        // Each axis has its own factor, so the picture fills the space and is
                        // stretched if the proportions differ: half the width at full height gives
                        // 0.5 and 1. The ideal size set on the frame carries the natural
                        // proportions.
                        context.canvas.concatenate(platform::AffineTransform::scale(context.size.width / canvasSize.width,
                                                                                    context.size.height / canvasSize.height));
                        draw(window, context.canvas, context.shaper, { 0, 0, canvasSize.width, canvasSize.height });
                        context.canvas.restore();
                    }))
        .frame(ui::idealWidth(canvasSize.width).idealHeight(canvasSize.height));
}

}

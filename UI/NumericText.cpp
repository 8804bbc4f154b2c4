/*
 * Splits text into alternating runs of digits and other characters, and uses that split both to
 * compare the numbers in two texts and to draw one text turning into the other. Drawing pairs
 * lines by index, then runs, then single digits, and sends each piece through one of three
 * motions: leaving, entering or staying. Nothing is kept between calls, so a frame depends only on
 * the arguments, with the fraction setting the progress. The roll direction is taken from the
 * caller and is not worked out while drawing.
 */
#include "UI/NumericText.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace tarnwick::ui::detail {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Maximal runs of ASCII digits and of everything else, with their byte offsets in the line.
struct Run {
    // A view into the string given to runsOf, so that string must outlive the run.
    std::string_view text;
    bool digits;
    std::size_t offset;
};

std::vector<Run> runsOf(std::string_view s) {
    std::vector<Run> out;
    for (std::size_t i = 0; i < s.size();) {
        const bool digits = isDigit(s[i]);
        // The character at i always matches its own kind, so each run holds at least one byte and
        // the outer loop advances. "a12" gives "a" at 0 and "12" at 1; an empty string gives no
        // runs.
        std::size_t j = i;
        while (j < s.size() && isDigit(s[j]) == digits) ++j;
        out.push_back({ s.substr(i, j - i), digits, i });
        i = j;
    }
    return out;
}

// The sign of a − b for two runs of digits of any length.
int compareNumbers(std::string_view a, std::string_view b) {
    // Keeps the last digit, so "000" becomes "0" rather than empty.
    auto strip = [](std::string_view s) {
        while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
        return s;
    };
    a = strip(a), b = strip(b);
    // Without leading zeros the longer number is the larger, and equal lengths compare correctly
    // as text. "007" against "12" becomes "7" against "12" and gives -1. Nothing is converted to
    // an integer, so long runs cannot overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void drawPiece(platform::Canvas& canvas, platform::TextRun run, Point origin, double opacity, const platform::Paint& paint) {
    if (opacity <= 0 || run.text.empty()) return;
    // Save and restore keep the opacity from carrying over to the next piece.
    canvas.save();
    canvas.multiplyOpacity(std::min(opacity, 1.0));
    canvas.drawText(run, origin, paint);
    canvas.restore();
}

}

bool numbersGrow(std::string_view before, std::string_view after) {
    std::vector<std::string_view> a, b;
    for (const auto& r : runsOf(before))
        if (r.digits) a.push_back(r.text);
    for (const auto& r : runsOf(after))
        if (r.digits) b.push_back(r.text);
    // Numbers pair up by position and surplus ones are ignored: "2 of 10" to "3 of 5" is decided
    // by 3 against 2 and grows.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int c = compareNumbers(b[i], a[i])) return c > 0;
    return true;
}

void drawRollingText(platform::Canvas& canvas, const platform::TextShaper& shaper, const RollingText& t, const platform::Paint& paint) {
    const double f = std::clamp(t.fraction, 0.0, 1.0);
    const double distance = t.to.font.size;
    auto lineX = [&](const platform::TextLine& line) {
        // Each line is aligned by its own width: in a frame 100 wide, a line of 60 starts 20 in
        // when centered and 40 in when trailing.
        const double slack = t.frame.width() - line.width;
        return t.frame.minX() + (t.alignment == TextAlignment::leading ? 0 : t.alignment == TextAlignment::center ? slack / 2 : slack);
    };
    // Where the piece at `offset` of a line starts.
    auto at = [&](const platform::TextLayout& layout, const platform::TextLine& line, std::size_t offset) {
        return Point { lineX(line) + shaper.width(std::string_view(line.text).substr(0, offset), layout.font, layout.tracking),
                       t.frame.minY() + line.baseline };
    };
    auto runIn = [](const platform::TextLayout& layout, std::string_view text) { return platform::TextRun { std::string(text), layout.font, layout.tracking }; };
    // With f = 0.25, a font size of 20 and up set, the old piece sits 5 above its place at opacity
    // 0.75, while the new one sits 15 below its own at 0.25.
    auto leave = [&](std::string_view text, Point p) {
        drawPiece(canvas, runIn(t.from, text), { p.x, p.y + (t.up ? -1 : 1) * f * distance }, 1 - f, paint);
    };
    auto enter = [&](std::string_view text, Point p) {
        drawPiece(canvas, runIn(t.to, text), { p.x, p.y + (t.up ? 1 : -1) * (1 - f) * distance }, f, paint);
    };
    // Drawn once at full opacity in the new layout's font, even at fraction 0; only the position
    // is interpolated.
    auto stay = [&](std::string_view text, Point from, Point to) {
        drawPiece(canvas, runIn(t.to, text), { from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f }, 1, paint);
    };

    const std::size_t lines = std::max(t.from.lines.size(), t.to.lines.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const platform::TextLine* o = i < t.from.lines.size() ? &t.from.lines[i] : nullptr;
        const platform::TextLine* n = i < t.to.lines.size() ? &t.to.lines[i] : nullptr;
        const auto ro = o ? runsOf(o->text) : std::vector<Run> {};
        const auto rn = n ? runsOf(n->text) : std::vector<Run> {};
        // Digit runs may differ in value and length, but the other runs must match exactly. "Score
        // 9" to "Score 10" rolls by digit; "1 item" to "2 items" rolls as a whole line.
        bool alike = o && n && ro.size() == rn.size();
        for (std::size_t k = 0; alike && k < ro.size(); ++k)
            alike = ro[k].digits == rn[k].digits && (ro[k].digits || ro[k].text == rn[k].text);
        if (!alike) {
            if (o) leave(o->text, at(t.from, *o, 0));
            if (n) enter(n->text, at(t.to, *n, 0));
            continue;
        }
        for (std::size_t k = 0; k < rn.size(); ++k) {
            const Run& a = ro[k];
            const Run& b = rn[k];
            if (!b.digits) {
                stay(b.text, at(t.from, *o, a.offset), at(t.to, *n, b.offset));
                continue;
            }
            // Digits line up from the right: ones with ones, tens with tens.
            for (std::size_t j = 0; j < std::max(a.text.size(), b.text.size()); ++j) {
                // j counts from the right, and the size check keeps the unsigned subtraction from
                // wrapping. From "99" to "100", j = 2 has no old digit, so the 1 only enters.
                const std::optional<std::size_t> da = j < a.text.size() ? std::optional(a.offset + a.text.size() - 1 - j) : std::nullopt;
                const std::optional<std::size_t> db = j < b.text.size() ? std::optional(b.offset + b.text.size() - 1 - j) : std::nullopt;
                if (da && db && o->text[*da] == n->text[*db]) {
                    stay(std::string_view(n->text).substr(*db, 1), at(t.from, *o, *da), at(t.to, *n, *db));
                    continue;
                }
                if (da) leave(std::string_view(o->text).substr(*da, 1), at(t.from, *o, *da));
                if (db) enter(std::string_view(n->text).substr(*db, 1), at(t.to, *n, *db));
            }
        }
    }
}

}

/*
 * Lays text out in lines for every shaper, building on the two measurements an implementation
 * supplies, `metrics` and `advance`. `layout` returns at once when the text is a single line that
 * fits. Otherwise it tries settings in order, the plain font first, then tightened tracking, then
 * smaller sizes, and wraps the whole text again to judge each one. The setting it ends with is
 * wrapped a last time, and lines that are too many or too wide are truncated. Lengths are counted
 * in code points, and widths are compared with a tolerance of 1e-9 nearly everywhere, so that
 * rounding does not reject an exact fit.
 */
#include "Platform/TextShaper.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick::platform {

namespace {
// The length of the code point that begins at `i`, cut short at the end of the text.
std::size_t codePointLength(std::string_view text, std::size_t i) {
    // `i` must lie inside the text. The result is at least 1, so loops that step by it always end;
    // the bytes after the lead are not checked.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(len, text.size() - i);
}
// How many code points `splitCodePoints` would split the text into, without splitting it.
std::size_t countCodePoints(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += codePointLength(text, i)) ++n;
    return n;
}
}

// The pieces are views into `text`, so its storage must outlive them.
std::vector<std::string_view> splitCodePoints(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size(); i += out.back().size()) out.push_back(text.substr(i, codePointLength(text, i)));
    return out;
}

bool isAsciiDigit(std::string_view cp) { return cp.size() == 1 && cp[0] >= '0' && cp[0] <= '9'; }

double TextShaper::width(std::string_view text, const Font& font, double tracking) const {
    if (text.empty()) return 0;
    // Tracking is added after every code point, the last one included: three code points with a
    // tracking of 2 gain 6.
    return advance(text, font) + tracking * double(countCodePoints(text));
}

namespace {

// One setting to try. `layout` copies it and changes only font and tracking, so width, line limit
// and truncation mode stay the same across all tries.
struct Shaping {
    const TextShaper* shaper;
    Font font;
    double tracking;
    double maxWidth;  // infinity when unbounded
    int maxLines;
    TruncationMode truncation;

    double measure(std::string_view s) const { return shaper->width(s, font, tracking); }

    // Greedy breaking at spaces and newlines; a word wider than a line breaks between characters.
    struct Piece {
        std::string text;
        // Lets `layout` find where the hidden text starts when it must cut lines off.
        std::size_t begin;  // offset of the line in the whole text
    };

    std::vector<Piece> wrap(std::string_view text) const {
        std::vector<Piece> lines;
        std::size_t paragraphStart = 0;
        // The `<=` gives empty text, and the part after a final newline, an empty line of its own:
        // "a\n" wraps to "a" and "".
        while (paragraphStart <= text.size()) {
            const std::size_t nl = text.find('\n', paragraphStart);
            const std::string_view para =
                text.substr(paragraphStart, nl == std::string_view::npos ? std::string_view::npos : nl - paragraphStart);
            wrapParagraph(para, paragraphStart, lines);
            if (nl == std::string_view::npos) break;
            paragraphStart = nl + 1;
        }
        return lines;
    }

    void wrapParagraph(std::string_view para, std::size_t offset, std::vector<Piece>& lines) const {
        if (std::isinf(maxWidth) || measure(para) <= maxWidth) {
            lines.push_back({ std::string(para), offset });
            return;
        }
        std::string line;
        std::size_t lineBegin = offset;
        std::size_t i = 0;
        while (i < para.size()) {
            std::size_t end = para.find(' ', i);
            if (end == std::string_view::npos) end = para.size();
            const std::string_view word = para.substr(i, end - i);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (measure(candidate) <= maxWidth) {
                if (line.empty()) lineBegin = offset + i;
                line = std::move(candidate);
            } else {
                // The space at the break belongs to neither line. With room for two characters of
                // width 1, "ab cd" gives "ab" at offset 0 and "cd" at offset 3.
                if (!line.empty()) lines.push_back({ std::move(line), lineBegin });
                line.clear();
                std::size_t at = offset + i;
                lineBegin = at;
                for (auto cp : splitCodePoints(word)) {
                    std::string next = line + std::string(cp);
                    // A line takes at least one code point even when that alone is too wide, so no
                    // empty line is pushed here. What is left of a broken word stays in `line`,
                    // and the next word may join it.
                    if (!line.empty() && measure(next) > maxWidth) {
                        lines.push_back({ std::move(line), lineBegin });
                        next = std::string(cp);
                        lineBegin = at;
                    }
                    line = std::move(next);
                    at += cp.size();
                }
            }
            i = end + 1;
        }
        if (!line.empty() || lines.empty()) lines.push_back({ std::move(line), lineBegin });
    }

    std::string truncate(std::string_view text) const {
        const auto cps = splitCodePoints(text);
        const std::string dots(TextShaper::ellipsis);
        // Spaces next to the ellipsis are dropped, as the platform does.
        auto join = [&](std::size_t head, std::size_t tail) {
            while (head > 0 && cps[head - 1] == " ") --head;
            while (tail > 0 && cps[cps.size() - tail] == " ") --tail;
            std::string s;
            for (std::size_t i = 0; i < head; ++i) s += cps[i];
            s += dots;
            for (std::size_t i = cps.size() - tail; i < cps.size(); ++i) s += cps[i];
            return s;
        };
        // The longest text of the mode's shape that fits (width grows with what is kept, so search);
        // the ellipsis alone when nothing else does.
        auto shaped = [&](std::size_t keep) {
            switch (truncation) {
            case TruncationMode::tail: return join(keep, 0);
            case TruncationMode::head: return join(0, keep);
            // An odd count favours the head: keeping 5 shows 3 at the start and 2 at the end.
            case TruncationMode::middle: return join((keep + 1) / 2, keep / 2);
            }
            return join(keep, 0);
        };
        // `hi` is one less than the count, since a truncated text loses at least one code point.
        std::size_t lo = 0, hi = cps.empty() ? 0 : cps.size() - 1;
        while (lo < hi) {
            // Rounding up matters: with `lo` 0 and `hi` 1, rounding down would give 0 again and
            // the loop would not end.
            const std::size_t mid = (lo + hi + 1) / 2;
            if (measure(shaped(mid)) <= maxWidth + 1e-9) lo = mid;
            else hi = mid - 1;
        }
        if (lo > 0 || measure(shaped(0)) <= maxWidth + 1e-9) return shaped(lo);
        // Returned even when the ellipsis is itself wider than the line.
        return dots;
    }

    bool fits(std::string_view text) const {
        const auto lines = wrap(text);
        if (int(lines.size()) > maxLines) return false;
        // Wrapping can still leave a line too wide, when a single code point exceeds the width.
        return std::all_of(lines.begin(), lines.end(), [&](const Piece& l) { return measure(l.text) <= maxWidth + 1e-9; });
    }
};

}

TextLayout TextShaper::layout(std::string_view text, const TextLayoutRequest& rq) const {
    const double maxWidth = rq.maxWidth ? std::max(0.0, *rq.maxWidth) : INFINITY;
    const FontMetrics m1 = metrics(rq.font);
    // Most text is one line that fits: measure it once.
    if (text.find('\n') == std::string_view::npos) {
        const double w = width(text, rq.font, rq.tracking);
        // Neither `maxHeight` nor `lineLimit` matters here, because one line is shown in any case.
        if (w <= maxWidth + 1e-9) {
            TextLayout out;
            out.font = rq.font;
            out.tracking = rq.tracking;
            out.lines.push_back({ std::string(text), w, m1.ascent });
            out.size = { w, m1.lineHeight() };
            return out;
        }
    }
    int maxLines = rq.lineLimit ? std::max(1, *rq.lineLimit) : 1 << 20;
    // Counted with the unscaled font, and not counted again after scaling down. A height of 50
    // with lines of 20 allows 2; a height of 10 still allows 1.
    if (rq.maxHeight && m1.lineHeight() > 0)
        maxLines = std::min(maxLines, std::max(1, int(std::floor(*rq.maxHeight / m1.lineHeight() + 1e-9))));

    Shaping shaping { this, rq.font, rq.tracking, maxWidth, maxLines, rq.truncation };
    const std::size_t glyphs = countCodePoints(text);
    auto tightened = [&](double scale) {
        Shaping s = shaping;
        s.font = rq.font.withSize(rq.font.size * scale);
        if (!s.fits(text) && rq.allowsTightening) {
            // The most that may be taken: at size 20, tracking drops by 1. If the text still does
            // not fit, this tracking is kept.
            s.tracking = rq.tracking - maximumTightening * s.font.size;
            if (s.fits(text) && glyphs > 0 && maxLines == 1) {
                // Take only as much as the line needs.
                const double over = shaping.maxWidth - width(text, s.font, rq.tracking);
                // `over` is negative when the text is too wide. With room for 97, a width of 100
                // and 10 code points, tracking drops by 0.3 rather than the full amount.
                s.tracking = std::max(s.tracking, rq.tracking + over / double(glyphs));
            }
        }
        return s;
    };

    Shaping chosen = tightened(1);
    if (!chosen.fits(text) && rq.minimumScaleFactor < 1 && !std::isinf(maxWidth)) {
        const double minScale = std::clamp(rq.minimumScaleFactor, 0.01, 1.0);
        // Width is close to proportional to size: try the proportional guess, then search below it.
        const double natural = width(text, rq.font, rq.tracking);
        double lo = minScale, hi = 1;
        // With room for 80 and a natural width of 100 the guess is 0.8. If that fits it is used as
        // it is, and no larger scale is tried.
        const double guess = natural > 0 ? std::clamp(maxWidth / natural, minScale, 1.0) : minScale;
        if (tightened(guess).fits(text)) lo = guess;
        else hi = guess;
        // When even the smallest scale does not fit, it is used anyway and the lines are truncated
        // below.
        if (!tightened(lo).fits(text)) lo = minScale;
        else if (lo != guess)
            for (int i = 0; i < 20; ++i) {
                // `lo` always fits and `hi` does not, so the scale taken in the end fits.
                const double mid = (lo + hi) / 2;
                (tightened(mid).fits(text) ? lo : hi) = mid;
            }
        chosen = tightened(lo);
    }

    TextLayout out;
    out.font = chosen.font;
    out.tracking = chosen.tracking;
    const FontMetrics m = metrics(chosen.font);
    std::vector<std::string> lines;
    const auto pieces = chosen.wrap(text);
    for (const auto& p : pieces) lines.push_back(p.text);
    if (int(lines.size()) > maxLines) {
        // The last line that shows takes the rest of the text, on one line, and is truncated.
        std::string rest(text.substr(pieces[maxLines - 1].begin));
        std::replace(rest.begin(), rest.end(), '\n', ' ');
        lines.resize(maxLines);
        lines.back() = rest;
        out.truncated = true;
    }
    double y = 0, widest = 0;
    for (auto& l : lines) {
        if (chosen.measure(l) > maxWidth + 1e-9) {
            l = chosen.truncate(l);
            out.truncated = true;
        }
        const double w = chosen.measure(l);
        widest = std::max(widest, w);
        // With an ascent of 8 and a line height of 10, the baselines are 8, 18, 28.
        out.lines.push_back({ l, w, y + m.ascent });
        y += m.lineHeight();
    }
    out.size = { widest, y };
    return out;
}

}

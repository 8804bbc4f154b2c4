/*
 * Turns key presses and pointer drags into changes of a text field's text and selection, and
 * builds the view that shows them. Positions are byte offsets into UTF-8 text, moved a whole
 * character at a time by the boundary helpers. body wires the input: keys go to apply, while
 * pointer locations go through a Locator to become offsets for point. Both write the text or
 * selection bindings and share one memory object holding undo steps, the click count, the goal
 * column and the scroll offset. LineScroller updates that offset when it places a single line, and
 * Locator reads it back.
 */
#include "UI/TextEditing.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Pasteboard.hpp"
#include "UI/Controls.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/HitTesting.hpp"
#include "UI/PlainTextField.hpp"
#include "UI/Presentation.hpp"
#include "UI/Shape.hpp"
#include "UI/Stacks.hpp"
#include "UI/Style.hpp"
#include "UI/Text.hpp"

namespace tarnwick::ui {

namespace {

using Memory = detail::TextEditingMemory;

const Color selectionColor(0.2, 0.45, 0.9, 0.6);
// The field's text sits this far inside its border.
constexpr double insetX = 6;
// body pads the text by both insets and Locator subtracts them from pointer locations, so the two
// uses have to stay equal or clicks land beside the text.
constexpr double insetY = 3;

// UTF-8 continuation bytes have the form 10xxxxxx: "é" is C3 A9, and A9 & C0 gives 80, while the
// lead byte C3 gives C0.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the lead byte. In "aé" (three bytes) offset
// 3 goes to 2 and then to 1. A boundary is a code point, so a combining mark counts as its own
// stop.
std::size_t previousBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && isContinuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

std::size_t nextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

std::size_t lineStart(const std::string& s, std::size_t i) {
    // The search starts before i because a newline at i ends the line i is on: in "ab\ncd" offset
    // 2 still belongs to the line starting at 0, and offset 3 starts the next. The test for 0
    // keeps i - 1 from wrapping round to a search of the whole string.
    const std::size_t nl = i == 0 ? std::string::npos : s.rfind('\n', i - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

// Gives the offset of the newline itself, or the size on the last line, so callers add 1 to reach
// the next line.
std::size_t lineEnd(const std::string& s, std::size_t i) {
    const std::size_t nl = s.find('\n', i);
    return nl == std::string::npos ? s.size() : nl;
}

std::size_t columnOf(const std::string& s, std::size_t i) {
    std::size_t n = 0;
    for (std::size_t k = lineStart(s, i); k < i; k = nextBoundary(s, k)) ++n;
    return n;
}

// `columns` characters into the line that starts at `start`, or its end.
std::size_t atColumn(const std::string& s, std::size_t start, std::size_t columns) {
    const std::size_t end = lineEnd(s, start);
    std::size_t i = start;
    while (columns-- > 0 && i < end) i = nextBoundary(s, i);
    return i;
}

// Letters, digits and everything beyond ASCII make words; the rest separates them.
bool isWordByte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }

// Finds the word around i by growing both ways over word bytes. In "foo bar" offset 5 gives 4 to
// 7, while offset 3, the space, gives just itself. An offset at the end of the text uses the last
// character.
TextSelection wordAt(const std::string& s, std::size_t i) {
    if (s.empty()) return {};
    if (i >= s.size()) i = previousBoundary(s, s.size());
    const bool word = isWordByte(static_cast<unsigned char>(s[i]));
    if (!word) return { i, nextBoundary(s, i) };
    std::size_t a = i, b = i;
    while (a > 0 && isWordByte(static_cast<unsigned char>(s[previousBoundary(s, a)]))) a = previousBoundary(s, a);
    while (b < s.size() && isWordByte(static_cast<unsigned char>(s[b]))) b = nextBoundary(s, b);
    return { a, b };
}

// The letter of a shortcut, whether it came as itself or as the control character control makes of it.
char shortcutLetter(const std::string& characters) {
    // Zero matches no shortcut, so apply passes on keys that carry no character or more than one
    // byte.
    if (characters.size() != 1) return 0;
    const unsigned char c = static_cast<unsigned char>(characters[0]);
    // Control with C can arrive as character 3, and 'a' + 3 - 1 is 'c'.
    if (c >= 1 && c <= 26) return char('a' + c - 1);
    return char(std::tolower(c));
}

// One bullet per character, so nothing of a secret reaches the drawing, queries or accessibility.
std::string concealed(const std::string& s, std::size_t& mappedA, std::size_t& mappedB) {
    std::string out;
    // The two offsets come in counted in the secret and go out counted in the bullets, each three
    // bytes long: in "aé" a caret at 1 becomes 3 and one at 3 becomes 6. The copies keep the
    // comparisons on the incoming values while the references are overwritten.
    std::size_t a = mappedA, b = mappedB;
    for (std::size_t i = 0; i < s.size(); i = nextBoundary(s, i)) {
        if (i == a) mappedA = out.size();
        if (i == b) mappedB = out.size();
        out += "\u2022";
    }
    // The loop stops before the end of the text, so an offset there is mapped here.
    if (a >= s.size()) mappedA = out.size();
    if (b >= s.size()) mappedB = out.size();
    return out;
}

View piece(const std::string& s) { return Text(verbatim, s).fixedSize(); }

// A line of text with the part of the selection (or the caret) that falls inside [from, to). The caret takes
// no width, so the text stands where the shaper measures it.
View line(const std::string& all, std::size_t from, std::size_t to, std::size_t selStart, std::size_t selEnd, bool showCaret, double rowHeight) {
    Views parts;
    // Clamping cuts the selection to this line: for a line from 4 to 7 and a selection from 2 to
    // 5, a is 4 and b is 5, so one byte is highlighted and the rest is plain. For a bare caret a
    // equals b, and the text splits there.
    const std::size_t a = std::clamp(selStart, from, to), b = std::clamp(selEnd, from, to);
    if (a > from) parts.push_back(piece(all.substr(from, a - from)));
    if (selStart == selEnd) {
        // A caret at the line's end belongs to this line; the next line starts one past the
        // newline, so the caret is not drawn twice.
        if (showCaret && selStart >= from && selStart <= to)
            parts.push_back(Color::clear.frame(size(0, rowHeight))
                                .overlay(Rectangle().fill(ShapeStyle(Color(1, 1, 1))).frame(size(1, rowHeight)))
                                .accessibilityIdentifier("caret"));
    } else if (b > a) {
        parts.push_back(piece(all.substr(a, b - a)).background(selectionColor).accessibilityIdentifier("selection"));
    }
    if (to > b) parts.push_back(piece(all.substr(b, to - b)));
    if (parts.empty()) parts.push_back(Text(verbatim, " ").fixedSize());
    return HStack(0, std::move(parts)).frame(height(rowHeight), Alignment::leading);
}

// Offers a single line all the width it wants, shows it within the field's width and moves it so the caret
// (at `caretX` along the line; none when the field is not being edited, which shows the start) stays in view.
class LineScroller final : public detail::SingleChildElement {
public:
    // The scroll offset lives in the shared memory and not in the element, so a newly built
    // LineScroller carries on from where the last one stood.
    LineScroller(std::shared_ptr<Memory> memory, std::optional<double> caretX) : m_memory(std::move(memory)), m_caretX(caretX) {}

    void draw(detail::DrawContext& dc) const override {
        dc.canvas.save();
        // A point beyond either side, so a caret at either end is drawn whole.
        dc.canvas.clip(platform::Path::rect({ frame.minX() - 1, frame.minY(), frame.width() + 2, frame.height() }));
        drawChildren(dc);
        dc.canvas.restore();
    }

protected:
    Size computeSize(const ProposedSize& p) override {
        // Leaving the width open makes the child report its full length; the scroller itself then
        // takes the proposed width, or the text's width when none is proposed.
        const Size s = child ? child->sizeThatFits({ std::nullopt, p.height }) : Size {};
        return { p.width.value_or(s.width), s.height };
    }
    void placeChildren(const Rect& r) override {
        if (!child) return;
        const Size s = child->sizeThatFits({ std::nullopt, r.height() });
        double& scroll = m_memory->scrollX;
        if (!m_caretX) {
            scroll = 0;
        } else {
            // The caret is a point wide and drawn across its position.
            if (*m_caretX + 1 > scroll + r.width()) scroll = *m_caretX + 1 - r.width();
            if (*m_caretX < scroll) scroll = *m_caretX;
        }
        // Keeps the line from leaving a gap at its right after text is deleted. With text 200
        // wide, a field of 100 and a caret at 180, scroll moves from 0 to 81; the limit is 101,
        // which leaves a point for a caret at the very end.
        scroll = std::clamp(scroll, 0.0, std::max(0.0, s.width + 1 - r.width()));
        child->place({ { r.minX() - scroll, r.minY() }, { s.width, r.height() } });
    }

private:
    std::shared_ptr<Memory> m_memory;
    std::optional<double> m_caretX;
};

// Where a point of the field lands in its text: the line by height, then the nearest gap between characters
// of what the line shows, mapped back to the same character of the text.
struct Locator {
    std::string text;
    // What is drawn, with bullets in place of a secret. It has one character for each character of
    // the text, which lets a column counted here be used in the text.
    std::string shown;
    const platform::TextShaper* shaper { nullptr };
    platform::Font font;
    double tracking { 0 };
    double lineHeight { 1 };
    std::shared_ptr<Memory> memory;

    // Without a shaper every width is 0, no gap is nearer than the first, and a point lands at the
    // start of its line.
    double width(std::string_view s) const { return shaper ? shaper->width(s, font, tracking) : 0; }

    std::size_t operator()(Point p) const {
        std::size_t realStart = 0, shownStart = 0;
        // With a line height of 16, y = 40 gives (40 - 3) / 16, so row 2. A negative row skips the
        // loop and stays on the first line, and a row past the end stops at the last.
        const long row = std::lround(std::floor((p.y - insetY) / lineHeight));
        for (long r = 0; r < row; ++r) {
            const std::size_t a = lineEnd(text, realStart), b = lineEnd(shown, shownStart);
            if (a >= text.size() || b >= shown.size()) break;
            realStart = a + 1;
            shownStart = b + 1;
        }
        const std::string line = shown.substr(shownStart, lineEnd(shown, shownStart) - shownStart);
        const double x = p.x - insetX + (memory ? memory->scrollX : 0);
        std::size_t best = 0, columns = 0;
        // Starts from the gap before the first character; a tie keeps the earlier gap. With
        // characters 8 wide and x = 13 the distances are 13, 5 and 3, so column 2 wins. Whole
        // prefixes are measured, so kerning between characters counts.
        double bestDistance = std::abs(x);
        std::size_t k = 0;
        while (k < line.size()) {
            k = nextBoundary(line, k);
            ++columns;
            const double w = width(std::string_view(line).substr(0, k));
            if (std::abs(x - w) < bestDistance) {
                bestDistance = std::abs(x - w);
                best = columns;
            }
        }
        return atColumn(text, realStart, best);
    }
};

}

// Handles a press (began) and the drag updates after it. The unit under the press, a caret
// position, word or line by click count, is kept in memory, and later calls extend the selection
// from it by whole units.
void TextField::point(std::size_t at, bool began, int clicks, bool extend) const {
    const std::string value = text.get();
    Memory& m = *memory.get();
    at = std::min(at, value.size());
    auto unit = [&](std::size_t i) -> TextSelection {
        // A double click in a secure field takes the whole line, because selecting a word would
        // show where the secret's words end.
        if (m.clicks >= 3 || (m.clicks == 2 && kind == Kind::secure)) return { lineStart(value, i), lineEnd(value, i) };
        if (m.clicks == 2) return wordAt(value, i);
        return { i, i };
    };
    if (began) {
        m.clicks = std::max(1, clicks);
        const TextSelection current = selection.get();
        // A shift-click keeps the existing anchor as the pressed point, so the selection grows
        // from there instead of starting anew.
        if (extend && m.clicks == 1) m.pressed = { current.anchor, current.anchor };
        else m.pressed = unit(at);
    }
    const TextSelection u = unit(at);
    TextSelection next;
    // The pressed unit stays selected in either direction. After a double click on "bar" in "foo
    // bar baz" (4 to 7), dragging to "foo" gives anchor 7 and caret 0, and dragging to "baz" gives
    // anchor 4 and caret 11.
    if (u.start() < m.pressed.start()) next = { m.pressed.end(), u.start() };
    else next = { m.pressed.start(), std::max(u.end(), m.pressed.end()) };
    m.run = Memory::Run::none;
    m.goalColumn.reset();
    if (!(selection.get() == next)) selection.set(next);
}

// Applies one key to local copies of the text and selection and writes them back at the end. True
// means the key was used, even if nothing changed; false leaves it to the views around.
bool TextField::apply(const KeyPress& key, platform::Pasteboard* pasteboard) const {
    if (key.phase == KeyPress::Phase::up) return false;
    Memory& memo = *memory.get();
    std::string value = text.get();
    TextSelection sel = selection.get();
    // The text may have become shorter since the selection was stored, and std::string::replace
    // throws for a start past the end.
    sel.anchor = std::min(sel.anchor, value.size());
    sel.caret = std::min(sel.caret, value.size());
    const bool shortcut = key.modifiers & (modifierFlag::command | modifierFlag::control);
    const bool shift = key.modifiers & modifierFlag::shift;
    const bool keepsHistory = kind != Kind::secure;
    const std::string before = value;
    const TextSelection selBefore = sel;
    // A run of typing (or of deleting) is one undo step; anything else is a step of its own.
    auto edit = [&](Memory::Run run) {
        if (!keepsHistory) return;
        // Typing "abc" stores one snapshot, taken before the "a"; a following delete starts
        // another run and stores its own. Run::none is stored each time, so every cut and paste is
        // a separate step.
        if (run == Memory::Run::none || run != memo.run) {
            memo.undo.push_back({ before, selBefore });
            if (memo.undo.size() > undoLimit) memo.undo.erase(memo.undo.begin());
        }
        // Undone steps no longer follow from the text once it is edited in another way.
        memo.redo.clear();
        memo.run = run;
    };
    auto replace = [&](const std::string& with) {
        value.replace(sel.start(), sel.end() - sel.start(), with);
        sel.caret = sel.anchor = sel.start() + with.size();
    };
    // Serves undo and redo alike: the current state goes on one stack and the newest of the other
    // takes its place. Ending the run makes the next typed character start a new step.
    auto restore = [&](std::vector<Memory::Snapshot>& from, std::vector<Memory::Snapshot>& to) {
        if (from.empty()) return;
        to.push_back({ value, sel });
        value = from.back().text;
        sel = from.back().selection;
        from.pop_back();
        memo.run = Memory::Run::none;
    };
    bool edited = false;
    const bool vertical = key.keyCode == keyCode::upArrow || key.keyCode == keyCode::downArrow;
    if (!vertical) memo.goalColumn.reset();

    if (shortcut) {
        const char letter = shortcutLetter(key.characters);
        if (letter == 'a') {
            sel = { 0, value.size() };
            memo.run = Memory::Run::none;
        } else if (letter == 'c' || letter == 'x') {
            // A secret is never copied or cut; the keys are still used, so nothing else acts on them.
            if (kind == Kind::secure) return true;
            if (pasteboard && !sel.isEmpty()) pasteboard->setString(value.substr(sel.start(), sel.end() - sel.start()));
            if (letter == 'x' && !sel.isEmpty()) {
                edit(Memory::Run::none);
                replace("");
                edited = true;
            }
        } else if (letter == 'v') {
            std::string pasted = pasteboard ? pasteboard->string().value_or("") : "";
            // Keeps a pasted line feed out of the single-line kinds: "a\nb" goes in as "a b".
            if (kind != Kind::multiline) std::replace(pasted.begin(), pasted.end(), '\n', ' ');
            edit(Memory::Run::none);
            replace(pasted);
            edited = true;
        } else if (letter == 'z') {
            if (shift) restore(memo.redo, memo.undo);
            else restore(memo.undo, memo.redo);
            edited = value != before;
        } else {
            return false;
        }
    } else {
        switch (key.keyCode) {
        case keyCode::returnKey:
            if (kind == Kind::multiline) {
                edit(Memory::Run::typing);
                replace("\n");
                edited = true;
                break;
            }
            // Returns at once, so whatever the callback did to the bindings is not followed by a
            // write of the old selection.
            if (onSubmit) onSubmit();
            return true;
        case keyCode::escape:
            if (!onEscape) return false;
            onEscape();
            return true;
        case keyCode::deleteBackward:
        case keyCode::deleteForward:
            // With no selection, the neighbouring character is selected and then removed. At the
            // start or end of the text nothing gets selected, so no undo step is stored.
            if (sel.isEmpty()) sel.anchor = key.keyCode == keyCode::deleteBackward ? previousBoundary(value, sel.caret) : nextBoundary(value, sel.caret);
            if (sel.isEmpty()) break;
            edit(Memory::Run::deleting);
            replace("");
            edited = true;
            break;
        case keyCode::leftArrow:
        case keyCode::rightArrow: {
            const bool left = key.keyCode == keyCode::leftArrow;
            // A plain arrow first collapses a selection to the edge on its side, without moving
            // further.
            if (!shift && !sel.isEmpty()) {
                sel.caret = sel.anchor = left ? sel.start() : sel.end();
            } else {
                sel.caret = left ? previousBoundary(value, sel.caret) : nextBoundary(value, sel.caret);
                if (!shift) sel.anchor = sel.caret;
            }
            memo.run = Memory::Run::none;
            break;
        }
        case keyCode::upArrow:
        case keyCode::downArrow: {
            // Only the editor has lines to move between; elsewhere the keys go on to the views around.
            if (kind != Kind::multiline) return false;
            const bool up = key.keyCode == keyCode::upArrow;
            // The column is taken on the first vertical move and kept for the next ones, so going
            // from column 5 through a two-character line returns to column 5 on a longer line
            // below.
            if (!memo.goalColumn) memo.goalColumn = columnOf(value, sel.caret);
            const std::size_t start = lineStart(value, sel.caret), end = lineEnd(value, sel.caret);
            // start - 1 is the newline ending the line above. In "ab\ncd" a caret at 4 has start 3
            // and column 1, so it moves to 1. From the first line up goes to the start of the
            // text, and from the last line down goes to its end.
            if (up) sel.caret = start == 0 ? 0 : atColumn(value, lineStart(value, start - 1), *memo.goalColumn);
            else sel.caret = end == value.size() ? value.size() : atColumn(value, end + 1, *memo.goalColumn);
            if (!shift) sel.anchor = sel.caret;
            memo.run = Memory::Run::none;
            break;
        }
        case keyCode::tab: return false;
        default:
            // Control characters are not typed. The cast matters where char is signed: the lead
            // byte of "é" would be negative and count as below 0x20.
            if (key.characters.empty() || static_cast<unsigned char>(key.characters[0]) < 0x20 || key.characters == "\x7f") return false;
            edit(Memory::Run::typing);
            replace(key.characters);
            edited = true;
        }
    }
    // The text goes first because the selection's offsets count in the new text.
    if (edited) text.set(value);
    selection.set(sel);
    return true;
}

View TextField::body(const Environment& env) const {
    const bool enabled = env.get<IsEnabledKey>();
    const bool hasFocus = focus ? focus->isFocused() : ownFocus.get();
    const std::string value = text.get();
    std::string shown = value;
    std::size_t anchor = std::min(selection->anchor, shown.size());
    std::size_t caret = std::min(selection->caret, shown.size());
    if (kind == Kind::secure) shown = concealed(shown, anchor, caret);
    std::size_t selStart = std::min(anchor, caret), selEnd = std::max(anchor, caret);
    // Without focus the selection collapses, so no highlight is drawn, and line is told to leave
    // out the caret.
    if (!hasFocus) selStart = selEnd = shown.size();

    Locator locate { value, shown, env.get<PresentationHostKey>().shaper, env.get<FontKey>(), env.get<TrackingKey>(), 1, memory.get() };
    if (locate.shaper) locate.lineHeight = std::max(1.0, locate.shaper->metrics(locate.font).lineHeight());
    // The editor has no LineScroller, so no scroll offset may be added to its pointer locations.
    if (kind == Kind::multiline) locate.memory = nullptr;
    View content;
    if (shown.empty() && !hasFocus) {
        content = Text(verbatim, prompt).foregroundStyle(ShapeStyle(secondary));
    } else {
        Views lines;
        std::size_t from = 0;
        // Ends after the piece that has no newline, so "a\n" gives two lines and the caret has an
        // empty one to stand on.
        for (;;) {
            const std::size_t nl = shown.find('\n', from);
            const std::size_t to = nl == std::string::npos ? shown.size() : nl;
            lines.push_back(line(shown, from, to, selStart, selEnd, hasFocus, locate.lineHeight));
            if (nl == std::string::npos) break;
            from = nl + 1;
        }
        content = VStack(HorizontalAlignment::leading, 0, std::move(lines));
    }
    if (kind == Kind::multiline) {
        content = HStack({ content, Spacer(0) });
    } else {
        // A single line longer than the field scrolls sideways under its caret.
        std::optional<double> caretX;
        if (hasFocus) caretX = locate.width(std::string_view(shown).substr(lineStart(shown, caret), caret - lineStart(shown, caret)));
        content = detail::wrapped(content, [memory = memory.get(), caretX] { return std::make_unique<LineScroller>(memory, caretX); });
    }

    // The closures below can run after this call has returned, so they hold a copy of the field
    // instead of this.
    const TextField self = *this;
    auto pasteboard = env.get<PasteboardKey>();
    FocusBinding fb = focus ? *focus : FocusBinding { [own = ownFocus] { return own.get(); }, [own = ownFocus](bool f) { own.set(f); } };
    const bool plain = env.get<PlainTextFieldKey>();
    View field = content.padding(Edge::horizontal, insetX)
                     .padding(Edge::vertical, insetY)
                     // The editor fills the height it is given, its text from the top.
                     .frame(kind == Kind::multiline ? minHeight(22).maxHeight(infinity) : minHeight(22), Alignment::topLeading)
                     .background(plain ? View() : View(RoundedRectangle(5).fill(ShapeStyle(Color::gray(1, 0.08)))))
                     .overlay(plain && !hasFocus ? View()
                                                 : View(RoundedRectangle(5).stroke(ShapeStyle(hasFocus ? env.get<TintKey>() : Color::gray(1, 0.2)),
                                                                                   hasFocus ? 2 : 1)))
                     .contentShape(Rectangle())
                     .pointerStyle(Cursor::iBeam)
                     .accessibilityLabel(label.empty() ? prompt : label);
    // A disabled field leaves here, before gestures, focus and keys are attached.
    if (!enabled) return field.opacity(0.4).disabled();
    if (initialSelection && !appliedInitialSelection.get()) {
        MainQueue* main = env.get<PresentationHostKey>().main;
        field = field.onAppear([self, fb, main] {
            const auto apply = [self, fb] {
                // Checked again here because body read the flag earlier, and another queued call
                // may have set it since.
                if (self.appliedInitialSelection.get()) return;
                self.appliedInitialSelection.set(true);
                fb.setFocused(true);
                const std::size_t n = self.text.get().size();
                const std::size_t from = std::min(self.initialSelection->start(), n);
                const std::size_t to = std::min(self.initialSelection->end(), n);
                self.selection.set({ from, to });
            };
            if (main) main->async(apply);
            else apply();
        });
    }
    // Keys are taken around the focusable view, so they reach the field through its focus chain.
    return detail::focusableText(field
        .gesture(DragGesture(0).updating(pointing, [self, locate](const GestureValue& v, bool& active) {
            const platform::Event* e = detail::currentEvent();
            const int clicks = e ? e->clickCount : 1;
            const bool extend = e && (e->modifierFlags & modifierFlag::shift);
            // The first update of a drag begins at the point where the press started; the call
            // after it then extends to the current location.
            if (!active) self.point(locate(v.startLocation), true, clicks, extend);
            self.point(locate(v.location), false, clicks, extend);
            active = true;
        })),
        fb.isFocused,
                   [fb, self](bool f) {
                       fb.setFocused(f);
                       if (f) {
                           const auto n = self.text.get().size();
                           self.selection.set({ n, n });
                       }
                   })
        .onKeyPress([self, pasteboard, fb](const KeyPress& k) {
            if (!fb.isFocused()) return KeyPressResult::ignored;
            return self.apply(k, pasteboard.get()) ? KeyPressResult::handled : KeyPressResult::ignored;
        })
        // The keys go to the key window: a field that takes the focus in a popover makes the popover key.
        .onChange(hasFocus, [window = std::weak_ptr<platform::Panel>(env.get<PresentationHostKey>().panel)](bool, bool focused) {
            const auto panel = window.lock();
            if (focused && panel && panel->parentWindow() && !panel->isKeyWindow()) panel->makeKeyWindow();
        });
}

}

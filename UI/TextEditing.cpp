#include "UI/TextEditing.hpp"

#include <algorithm>

#include "Platform/Pasteboard.hpp"
#include "UI/Controls.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Shape.hpp"
#include "UI/Stacks.hpp"
#include "UI/Style.hpp"
#include "UI/Text.hpp"

namespace tarnwick::ui {

namespace {

const Color selectionColor(0.2, 0.45, 0.9, 0.6);

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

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

// One bullet per character, so nothing of a secret reaches the drawing, queries or accessibility.
std::string concealed(const std::string& s, std::size_t& mappedA, std::size_t& mappedB) {
    std::string out;
    std::size_t a = mappedA, b = mappedB;
    for (std::size_t i = 0; i < s.size(); i = nextBoundary(s, i)) {
        if (i == a) mappedA = out.size();
        if (i == b) mappedB = out.size();
        out += "\u2022";
    }
    if (a >= s.size()) mappedA = out.size();
    if (b >= s.size()) mappedB = out.size();
    return out;
}

View piece(const std::string& s) { return Text(verbatim, s).fixedSize(); }

// A line of text with the part of the selection (or the caret) that falls inside [from, to).
View line(const std::string& all, std::size_t from, std::size_t to, std::size_t selStart, std::size_t selEnd, bool showCaret) {
    Views parts;
    const std::size_t a = std::clamp(selStart, from, to), b = std::clamp(selEnd, from, to);
    if (a > from) parts.push_back(piece(all.substr(from, a - from)));
    if (selStart == selEnd) {
        if (showCaret && selStart >= from && selStart <= to) parts.push_back(Rectangle().fill(ShapeStyle(Color(1, 1, 1))).frame(size(1, 15)).accessibilityIdentifier("caret"));
    } else if (b > a) {
        parts.push_back(piece(all.substr(a, b - a)).background(selectionColor).accessibilityIdentifier("selection"));
    }
    if (to > b) parts.push_back(piece(all.substr(b, to - b)));
    if (parts.empty()) parts.push_back(Text(verbatim, " ").fixedSize());
    return HStack(VerticalAlignment::firstTextBaseline, 0, std::move(parts));
}

}

bool TextField::apply(const KeyPress& key, platform::Pasteboard* pasteboard) const {
    if (key.phase == KeyPress::Phase::up) return false;
    std::string value = text.get();
    TextSelection sel = selection.get();
    sel.anchor = std::min(sel.anchor, value.size());
    sel.caret = std::min(sel.caret, value.size());
    const bool command = key.modifiers & modifierFlag::command;
    const bool shift = key.modifiers & modifierFlag::shift;
    auto replace = [&](const std::string& with) {
        value.replace(sel.start(), sel.end() - sel.start(), with);
        sel.caret = sel.anchor = sel.start() + with.size();
    };
    bool edited = false;

    if (command) {
        const std::string lower = key.characters;
        if (lower == "a") {
            sel = { 0, value.size() };
        } else if ((lower == "c" || lower == "x") && kind != Kind::secure) {
            if (pasteboard && !sel.isEmpty()) pasteboard->setString(value.substr(sel.start(), sel.end() - sel.start()));
            if (lower == "x" && !sel.isEmpty()) {
                replace("");
                edited = true;
            }
        } else if (lower == "v") {
            std::string pasted = pasteboard ? pasteboard->string().value_or("") : "";
            if (kind != Kind::multiline) std::replace(pasted.begin(), pasted.end(), '\n', ' ');
            replace(pasted);
            edited = true;
        } else {
            return false;
        }
    } else {
        switch (key.keyCode) {
        case keyCode::returnKey:
            if (kind == Kind::multiline) {
                replace("\n");
                edited = true;
                break;
            }
            if (onSubmit) onSubmit();
            return true;
        case keyCode::escape:
            if (!onEscape) return false;
            onEscape();
            return true;
        case keyCode::deleteBackward:
            if (sel.isEmpty()) sel.anchor = previousBoundary(value, sel.caret);
            replace("");
            edited = true;
            break;
        case keyCode::deleteForward:
            if (sel.isEmpty()) sel.anchor = nextBoundary(value, sel.caret);
            replace("");
            edited = true;
            break;
        case keyCode::leftArrow:
        case keyCode::rightArrow: {
            const bool left = key.keyCode == keyCode::leftArrow;
            if (!shift && !sel.isEmpty()) {
                sel.caret = sel.anchor = left ? sel.start() : sel.end();
            } else {
                sel.caret = left ? previousBoundary(value, sel.caret) : nextBoundary(value, sel.caret);
                if (!shift) sel.anchor = sel.caret;
            }
            break;
        }
        case keyCode::tab: return false;
        default:
            if (key.characters.empty() || static_cast<unsigned char>(key.characters[0]) < 0x20 || key.characters == "\x7f") return false;
            replace(key.characters);
            edited = true;
        }
    }
    if (edited) text.set(value);
    selection.set(sel);
    return true;
}

View TextField::body(const Environment& env) const {
    const bool enabled = env.get<IsEnabledKey>();
    const bool hasFocus = focus ? focus->isFocused() : ownFocus.get();
    std::string shown = text.get();
    std::size_t selStart = std::min(selection->start(), shown.size());
    std::size_t selEnd = std::min(selection->end(), shown.size());
    if (kind == Kind::secure) shown = concealed(shown, selStart, selEnd);
    if (!hasFocus) selStart = selEnd = shown.size();

    View content;
    if (shown.empty() && !hasFocus) {
        content = Text(verbatim, prompt).foregroundStyle(ShapeStyle(secondary));
    } else {
        Views lines;
        std::size_t from = 0;
        for (;;) {
            const std::size_t nl = shown.find('\n', from);
            const std::size_t to = nl == std::string::npos ? shown.size() : nl;
            lines.push_back(line(shown, from, to, selStart, selEnd, hasFocus));
            if (nl == std::string::npos) break;
            from = nl + 1;
        }
        content = VStack(HorizontalAlignment::leading, 0, std::move(lines));
    }

    const TextField self = *this;
    auto pasteboard = env.get<PasteboardKey>();
    FocusBinding fb = focus ? *focus : FocusBinding { [own = ownFocus] { return own.get(); }, [own = ownFocus](bool f) { own.set(f); } };
    View field = HStack({ content, Spacer(0) })
                     .padding(Edge::horizontal, 6)
                     .padding(Edge::vertical, 3)
                     .frame(minHeight(22), Alignment::topLeading)
                     .background(RoundedRectangle(5).fill(ShapeStyle(Color::gray(1, 0.08))))
                     .overlay(RoundedRectangle(5).stroke(ShapeStyle(hasFocus ? env.get<TintKey>() : Color::gray(1, 0.2)), hasFocus ? 2 : 1))
                     .contentShape(Rectangle())
                     .pointerStyle(Cursor::iBeam)
                     .accessibilityLabel(prompt);
    if (!enabled) return field.opacity(0.4).disabled();
    // Keys are taken around the focusable view, so they reach the field through its focus chain.
    return field
        .focusable(fb.isFocused,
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
        });
}

}

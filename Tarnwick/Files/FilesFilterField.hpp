#pragma once
#include <functional>
#include <memory>
#include <string>

#include "UI/State.hpp"
#include "UI/TextEditing.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// The field's own focus bookkeeping: whether the host asks for editing and whether an attempt is pending.
class FilesFilterTextField : public std::enable_shared_from_this<FilesFilterTextField> {
public:
    bool wantsFocus { false };
    bool focusScheduled { false };
    // Whether the field holds the keyboard focus (it has a field editor).
    bool hasFocus { false };
    bool isInWindow { false };
    int focusAttempts { 0 };
    std::function<void(bool)> editingChanged;
    // Puts the caret after the last character, selecting nothing.
    std::function<void()> placeCaretAtEnd;

    // Remembers the wish; with a window and no focus yet, applies it on a later main-queue turn, once.
    void requestFocus(bool wanted);
    void applyFocus();
    void setInWindow(bool inWindow);
    void setFocused(bool focused);
};

// The single-line field of the filename filter: every change is written through, Return submits, Escape cancels,
// and it takes the focus by itself while `isEditing` is asked for.
struct FilesFilterField {
    static constexpr const char* placeholder = "Filter filenames";

    ui::Binding<std::string> text;
    ui::Binding<bool> isEditing;
    std::function<void()> onSubmit;
    std::function<void()> onCancel;
    ui::State<std::shared_ptr<FilesFilterTextField>> field { std::make_shared<FilesFilterTextField>() };
    ui::State<ui::TextSelection> selection {};
    // What accessibility calls the field; its placeholder when empty.
    std::string fieldLabel {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

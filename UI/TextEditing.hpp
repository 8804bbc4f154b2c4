#pragma once
// Single-line, secure and multi-line text editing with a caret, a selection and the platform pasteboard.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Gestures.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class Pasteboard;
}

namespace tarnwick::ui {

// The platform pasteboard that cut, copy and paste use; set at the root by whoever hosts the views.
struct PasteboardKey {
    using Value = std::shared_ptr<platform::Pasteboard>;
    static Value defaultValue() { return nullptr; }
};

// Byte offsets into the UTF-8 text; the caret is where typing goes, the anchor where the selection began.
struct TextSelection {
    std::size_t anchor { 0 };
    std::size_t caret { 0 };
    std::size_t start() const { return anchor < caret ? anchor : caret; }
    std::size_t end() const { return anchor < caret ? caret : anchor; }
    bool isEmpty() const { return anchor == caret; }
    bool operator==(const TextSelection&) const = default;
};

// Ties a field's focus to a shared optional value: focused while the binding holds `value`.
struct FocusBinding {
    std::function<bool()> isFocused;
    std::function<void(bool)> setFocused;
};
template <class T> FocusBinding focused(Binding<std::optional<T>> binding, T value) {
    return { [binding, value] { return binding.get() == std::optional<T>(value); },
             [binding, value](bool f) {
                 if (f) binding.set(value);
                 else if (binding.get() == std::optional<T>(value)) binding.set(std::nullopt);
             } };
}

namespace detail {
// What a field remembers between keys and clicks, beside its text and selection.
struct TextEditingMemory {
    struct Snapshot {
        std::string text;
        TextSelection selection;
    };
    // Typing and deleting go into one undo step while they run on uninterrupted.
    enum class Run { none, typing, deleting };
    std::vector<Snapshot> undo, redo;
    Run run { Run::none };
    // Where up and down arrows aim, in characters from the line start, while they repeat.
    std::optional<std::size_t> goalColumn;
    // The press a drag selects from: the clicked unit (a point, a word or a line) and the click count.
    TextSelection pressed;
    int clicks { 1 };
    // How far a single line is moved left so the caret stays in view; clicks land through it.
    double scrollX { 0 };
};
}

struct TextField {
    enum class Kind { plain, secure, multiline };
    // Undo steps kept per field.
    static constexpr std::size_t undoLimit = 100;

    std::string prompt;
    Binding<std::string> text;
    Kind kind { Kind::plain };
    std::function<void()> onSubmit {};
    // Escape while editing; unhandled escapes go on to the exit command around the field.
    std::function<void()> onEscape {};
    std::optional<FocusBinding> focus {};
    State<TextSelection> selection {};
    State<bool> ownFocus { false };
    State<std::shared_ptr<detail::TextEditingMemory>> memory { std::make_shared<detail::TextEditingMemory>() };
    GestureState<bool> pointing { false };
    // Set once by the host: on a later turn after the field first appears it takes the focus and selects
    // this range (byte offsets, clamped to the text); later updates never move the selection again.
    std::optional<TextSelection> initialSelection {};
    State<bool> appliedInitialSelection { false };
    // Names the field for accessibility in place of its prompt.
    std::string label {};

    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    // Applies one key press to the text and selection; false when the field does not use it.
    bool apply(const KeyPress& key, platform::Pasteboard* pasteboard) const;
    // A press (`began`) or drag at byte offset `at`: places the caret, selects a word on a double click and a
    // line on a triple one, extends the selection with shift or while dragging.
    void point(std::size_t at, bool began, int clicks, bool extend) const;
};

inline TextField SecureField(std::string prompt, Binding<std::string> text) {
    return TextField { std::move(prompt), std::move(text), TextField::Kind::secure };
}
inline TextField TextEditor(Binding<std::string> text) { return TextField { {}, std::move(text), TextField::Kind::multiline }; }

}

#pragma once
// Single-line, secure and multi-line text editing with a caret, a selection and the platform pasteboard.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

struct TextField {
    enum class Kind { plain, secure, multiline };

    std::string prompt;
    Binding<std::string> text;
    Kind kind { Kind::plain };
    std::function<void()> onSubmit {};
    // Escape while editing; unhandled escapes go on to the exit command around the field.
    std::function<void()> onEscape {};
    std::optional<FocusBinding> focus {};
    State<TextSelection> selection {};
    State<bool> ownFocus { false };

    View body(const Environment& env) const;
    // Applies one key press to the text and selection; false when the field does not use it.
    bool apply(const KeyPress& key, platform::Pasteboard* pasteboard) const;
};

inline TextField SecureField(std::string prompt, Binding<std::string> text) {
    return TextField { std::move(prompt), std::move(text), TextField::Kind::secure };
}
inline TextField TextEditor(Binding<std::string> text) { return TextField { {}, std::move(text), TextField::Kind::multiline }; }

}

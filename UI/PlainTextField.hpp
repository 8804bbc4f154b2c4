#pragma once
// Kept out of UI/UI.hpp: only the fields that ask for it and the text field itself read it.

namespace tarnwick::ui {

// A text field with no background or border of its own, drawn on a surface of its caller; focused, it still
// shows its focus ring. Set with View::environment<PlainTextFieldKey>(true).
struct PlainTextFieldKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

}

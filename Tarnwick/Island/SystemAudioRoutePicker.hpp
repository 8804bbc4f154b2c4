#pragma once
#include <memory>

#include "Foundation/Geometry.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The system's audio output button: the "airplayaudio" glyph, which opens a menu of the audio outputs at
// the view; the chosen one plays by default. The glyph is `buttonColor`, and the accent colour while its
// menu is open; with `hidesGlyph` it is clear in every state and still takes clicks, so it can lie over a
// button of our own. It fills the frame its caller gives it.
struct SystemAudioRoutePicker {
    static constexpr const char* symbolName = "airplayaudio";
    static constexpr const char* label = "Choose audio output";

    bool hidesGlyph { false };
    ui::Color buttonColor { ui::Color::gray(1) };

    // Whether its menu is open (the "active" state).
    ui::State<bool> isActive { false };
    ui::State<std::shared_ptr<Rect>> placement { std::make_shared<Rect>() };

    // The glyph's colour in a state; pressing changes nothing the user sees.
    ui::Color glyphColor(bool active) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

#pragma once
#include <string>

#include "UI/View.hpp"

namespace tarnwick::ui {

// A system symbol lit to `value` (0...1) from its base up, the rest drawn faint: a signal glyph at a level.
// Sized by the font and coloured by the foreground style like Image::system, it fills the frame it is given
// and draws the symbol at its natural size in the middle, so give it a frame.
View variableSymbol(const std::string& name, double value);

// How strongly the unlit part of a variable symbol shows.
inline constexpr double variableSymbolUnlitOpacity = 0.3;

}

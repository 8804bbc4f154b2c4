#pragma once
#include <string>

#include "Platform/Canvas.hpp"
#include "Platform/TextShaper.hpp"

namespace tarnwick::ui {

// System symbols by their published names, drawn from our own small table of glyphs; names it does not
// know draw a neutral rounded square.
Size symbolSize(const platform::TextShaper& shaper, const platform::Font& font);
void drawSymbol(platform::Canvas& canvas, const std::string& name, const Rect& frame, const platform::Paint& paint);
bool isKnownSymbol(const std::string& name);

}

#pragma once
#include <functional>
#include <string>

#include "Foundation/Geometry.hpp"
#include "Platform/Color.hpp"

namespace tarnwick::platform {

class Canvas;

// Draws a menu item's symbol by its published name into a square. The view layer, which owns the symbol
// table, installs it; while unset a menu shows no symbols.
using MenuSymbolPainter = std::function<void(Canvas& canvas, const std::string& name, const Rect& square, Color tint)>;
MenuSymbolPainter& menuSymbolPainter();

}

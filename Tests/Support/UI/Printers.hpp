#pragma once
// How GoogleTest prints geometry and colours in failures: as the constructor call that makes the value,
// each number in its shortest exact form.
#include <ostream>

#include "Foundation/Geometry.hpp"
#include "Platform/Color.hpp"

namespace tarnwick {
void PrintTo(const Point& p, std::ostream* os);
void PrintTo(const Size& s, std::ostream* os);
void PrintTo(const Rect& r, std::ostream* os);
}
namespace tarnwick::platform {
void PrintTo(const Color& c, std::ostream* os);
}
namespace tarnwick::ui {
class Color;
void PrintTo(const Color& c, std::ostream* os);
}

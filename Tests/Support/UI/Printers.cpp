/*
 * Prints values as text such as Point(1, 2.5). GoogleTest finds PrintTo by argument-dependent
 * lookup, so an overload must stay in the namespace of its type.
 */
#include "Tests/Support/UI/Printers.hpp"

#include <charconv>
#include <initializer_list>
#include <string_view>

#include "UI/Style.hpp"

namespace tarnwick {

namespace {

void printCall(std::ostream& os, std::string_view name, std::initializer_list<double> values) {
    os << name << '(';
    const char* separator = "";
    for (double v : values) {
        char buffer[32];
        // to_chars writes no terminating zero, so the text's length comes from the returned end
        // pointer. The shortest form of a double takes at most 24 characters, which fits the
        // buffer.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        os << separator << std::string_view(buffer, std::size_t(end - buffer));
        separator = ", ";
    }
    os << ')';
}

}

void PrintTo(const Point& p, std::ostream* os) { printCall(*os, "Point", { p.x, p.y }); }
void PrintTo(const Size& s, std::ostream* os) { printCall(*os, "Size", { s.width, s.height }); }
void PrintTo(const Rect& r, std::ostream* os) { printCall(*os, "Rect", { r.minX(), r.minY(), r.width(), r.height() }); }

namespace platform {
void PrintTo(const Color& c, std::ostream* os) { printCall(*os, "Color", { c.red, c.green, c.blue, c.alpha }); }
}

namespace ui {
void PrintTo(const Color& c, std::ostream* os) { platform::PrintTo(c.rgba, os); }
}

}

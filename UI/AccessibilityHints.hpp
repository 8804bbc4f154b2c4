#pragma once
#include <string>

namespace tarnwick::ui {
class View;
namespace detail {
// The hint a tooltip gives: a hint written for the view, inside or around it, wins over it.
View impliedAccessibilityHint(const View& view, const std::string& hint);
}
}

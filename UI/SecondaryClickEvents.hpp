#pragma once
#include <cstdint>

namespace tarnwick::ui {

// The number of the last event a view's secondary-click action took (-1 before any), so a monitor that saw
// the same click first can leave it to the view.
std::int64_t lastSecondaryClickEventNumber();

}

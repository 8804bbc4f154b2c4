#pragma once
#include <string_view>

namespace tarnwick {

enum class MeasurementSystem { metric, us, uk };

// The measurement system a locale prefers; an empty locale is the current one.
MeasurementSystem measurementSystem(std::string_view locale = {});

}

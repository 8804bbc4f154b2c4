#pragma once
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"

namespace tarnwick {

// The calendar locale's very short weekday names, Sunday first ("S", "M", ... in English); empty when the
// locale has none.
std::vector<std::string> veryShortWeekdaySymbols(const Calendar& calendar);

}

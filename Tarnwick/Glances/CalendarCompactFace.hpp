#pragma once

namespace tarnwick {

// What the compact calendar widget shows: today's date or the month.
enum class CalendarCompactFace { day, month };

}

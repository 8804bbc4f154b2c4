#pragma once
#include <cstdio>
#include <string>

namespace tarnwick::platform {

// A calendar file of `count` one-off events in one year, each in a named zone: about 40 KB for 300 events.
// Far years make each zone conversion slow, which the store must not pay for events a query cannot reach.
inline std::string farDatedCalendar(int year, int count = 300) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    char line[512];
    for (int i = 0; i < count; ++i) {
        const int month = 1 + i % 12, day = 1 + (i / 12) % 28, hour = 8 + i % 10;
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\nUID:far-%d@example.com\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Far meeting %d\r\n"
                      "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT%02d0000\r\nDTEND;TZID=Europe/Berlin:%04d%02d%02dT%02d3000\r\n"
                      "END:VEVENT\r\n",
                      i, i, year, month, day, hour, year, month, day, hour);
        text += line;
    }
    return text + "END:VCALENDAR\r\n";
}

}

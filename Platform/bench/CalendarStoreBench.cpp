// Times the calendar store's event queries over a file of 300 events in a named zone, once dated 2926 and
// once 2126, for a three-year window that reaches neither, and for the year of the events. Not part of CI:
// scripts/bench-calendar builds it in the release preset.
//   Platform_calendar_bench [WORK_FOLDER] [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/PosixRunLoop.hpp"
#include "Platform/LinuxCalendarStore.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Platform/tests/FarDatedCalendar.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;
namespace fs = std::filesystem;

namespace {

Date utcDate(int year, int month, int day) { return *Calendar::gregorian("UTC", "en_US").date({ year, month, day, 0, 0, 0 }); }

double secondsOf(const LinuxCalendarStore& store, const EventPredicate& range, std::size_t& found) {
    const auto t0 = std::chrono::steady_clock::now();
    found = store.events(range, nullptr).size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnwick-calendar-bench";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    PosixRunLoop loop;  // the store posts its notices to the main loop
    std::printf("%-6s %-10s %10s %10s %8s\n", "year", "window", "first s", "median s", "events");
    for (const int year : { 2926, 2126 }) {
        const fs::path root = work / std::to_string(year);
        fs::remove_all(root);
        fs::create_directories(root / "far");
        std::ofstream(root / "far" / "events.ics", std::ios::binary) << farDatedCalendar(year);
        LinuxCalendarStore store(LinuxCalendarStore::Configuration { root, {} }, std::make_shared<LinuxFolderWatch>());
        store.reload();
        const struct { const char* name; EventPredicate range; } windows[] = {
            { "2025-2027", { utcDate(2025, 1, 1), utcDate(2028, 1, 1) } },
            { "own year", { utcDate(year, 1, 1), utcDate(year + 1, 1, 1) } },
        };
        for (const auto& window : windows) {
            std::size_t found = 0;
            const double first = secondsOf(store, window.range, found);
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) times.push_back(secondsOf(store, window.range, found));
            std::sort(times.begin(), times.end());
            std::printf("%-6d %-10s %10.4f %10.4f %8zu\n", year, window.name, first, times[times.size() / 2], found);
        }
        fs::remove_all(root);
    }
    return 0;
}

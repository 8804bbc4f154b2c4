// A test build of the tool: the same tool around a scripted player read from the file named by its first
// argument. A second argument holds the main loop up for that many seconds soon after start, as a stuck
// player would. Only the tests build and run it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Sim/SimNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingTool.hpp"
#include "TarnwickNowPlaying/scripted/SimScript.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    PosixRunLoop loop;
    auto source = argc > 1 ? loadSimScript(loop, argv[1]) : nullptr;
    if (argc > 2) {
        const double stall = std::atof(argv[2]);
        // After the first line, so the tests know the tool is up; the note tells them the loop is now held.
        static Timer hold;
        hold = Timer::scheduled(0.2, false, 0, [stall] {
            std::fputs("stalling\n", stderr);
            std::this_thread::sleep_for(std::chrono::duration<double>(stall));
        });
    }
    return runNowPlayingTool(loop, source.get());
}

// A test build of the tool: the same tool around a scripted player read from the file named by its first
// argument. A second argument holds the main loop up for that many seconds at start, as a stuck player
// would. Only the tests build and run it.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Foundation/PosixRunLoop.hpp"
#include "Platform/Sim/SimNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingTool.hpp"
#include "TarnwickNowPlaying/scripted/SimScript.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    PosixRunLoop loop;
    auto source = argc > 1 ? loadSimScript(loop, argv[1]) : nullptr;
    if (argc > 2) {
        const double stall = std::atof(argv[2]);
        loop.post([stall] { std::this_thread::sleep_for(std::chrono::duration<double>(stall)); });
    }
    return runNowPlayingTool(loop, source.get());
}

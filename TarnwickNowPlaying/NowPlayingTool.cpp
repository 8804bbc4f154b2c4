#include "TarnwickNowPlaying/NowPlayingTool.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/NowPlayingSource.hpp"
#include "TarnwickNowPlaying/LineReader.hpp"
#include "TarnwickNowPlaying/NowPlayingHelper.hpp"

namespace tarnwick {

int runNowPlayingTool(PosixRunLoop& loop, platform::NowPlayingSource* source) {
    if (!source || !source->isAvailable()) {
        std::fputs(NowPlayingHelper::unavailableMessage, stderr);
        return 1;
    }
    // Lines go out on their own thread, so a slow reader never holds up the loop.
    SerialQueue output(NowPlayingHelper::outputQueueLabel);
    NowPlayingHelper helper(*source, [&output](std::string line) {
        output.async([line = std::move(line)] {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
    });
    helper.start();
    // Commands run on the loop in the order read; the end of input ends the tool at once, from the reader's
    // thread, and lines still queued are not waited for.
    LineReader input(
        STDIN_FILENO,
        [&loop, &helper](std::string line) { loop.post([&helper, line = std::move(line)] { helper.handleCommandLine(line); }); },
        [] { std::_Exit(0); });
    loop.run();
    return 0;
}

}

// TarnwickNowPlaying: the now-playing state as JSON lines on standard output, media commands as JSON
// lines on standard input. Ends when its input closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Sim/SimNowPlayingSource.hpp"
#include "TarnwickNowPlaying/LineReader.hpp"
#include "TarnwickNowPlaying/MprisNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingHelper.hpp"
#include "TarnwickNowPlaying/SimScript.hpp"

using namespace tarnwick;

int main() {
    // Lines go out on their own thread, so a slow reader never holds up the loop.
    SerialQueue output(NowPlayingHelper::outputQueueLabel);
    PosixRunLoop loop;

    std::unique_ptr<platform::NowPlayingSource> source;
    if (const char* script = std::getenv(simScriptVariable); script && *script)
        source = loadSimScript(loop, script);
    else
        source = std::make_unique<platform::desktop::MprisNowPlayingSource>(loop);
    if (!source || !source->isAvailable()) {
        std::fputs(NowPlayingHelper::unavailableMessage, stderr);
        return 1;
    }

    NowPlayingHelper helper(*source, [&output](std::string line) {
        output.async([line = std::move(line)] {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
    });
    helper.start();
    // At the end of input the tool ends at once; lines still queued are not waited for.
    LineReader input(loop, STDIN_FILENO, [&helper](std::string_view line) { helper.handleCommandLine(line); },
                     [] { std::_Exit(0); });
    loop.run();
    return 0;
}

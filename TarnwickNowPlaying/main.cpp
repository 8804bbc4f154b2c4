// TarnwickNowPlaying: the now-playing state as JSON lines on standard output, media commands as JSON
// lines on standard input. Ends when its input closes.
#include "Foundation/PosixRunLoop.hpp"
#include "TarnwickNowPlaying/MprisNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingTool.hpp"

using namespace tarnwick;

int main() {
    PosixRunLoop loop;
    platform::desktop::MprisNowPlayingSource source(loop);
    return runNowPlayingTool(loop, &source);
}

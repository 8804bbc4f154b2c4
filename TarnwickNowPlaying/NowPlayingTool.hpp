#pragma once

namespace tarnwick {
class PosixRunLoop;
}
namespace tarnwick::platform {
class NowPlayingSource;
}

namespace tarnwick {

// The tool around a source: the unavailable message and 1 without it; else lines on standard output and
// commands from standard input until the input ends, which exits the process with 0 at once.
int runNowPlayingTool(PosixRunLoop& loop, platform::NowPlayingSource* source);

}

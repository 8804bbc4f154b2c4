// tarnwick-scripted-player: the tests' fake MPRIS player as a program of its own, for the benchmarks. It
// takes the session bus of DBUS_SESSION_BUS_ADDRESS, holds one track with the cover given on the command
// line, stopped, and reads commands a line each on standard input: "play", "pause", "stop". It prints
// "ready" once it owns its name and "<status>" after each command, and ends when its input closes.
//   tarnwick-scripted-player COVER [SECONDS]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/PosixRunLoop.hpp"
#include "TarnwickNowPlaying/LineReader.hpp"
#include "TarnwickNowPlaying/testsupport/FakeMprisPlayer.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s COVER [SECONDS]\n", argv[0]);
        return 2;
    }
    std::error_code error;
    const auto cover = std::filesystem::absolute(argv[1], error);
    const double length = argc == 3 ? std::atof(argv[2]) : 600;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (error || !address || !*address || !(length > 0)) {
        std::fprintf(stderr, "tarnwick-scripted-player: needs a cover, a length above 0 and a session bus\n");
        return 2;
    }
    PosixRunLoop loop;
    test::FakeMprisPlayer player(loop, address, "tarnwickscripted", "tarnwick-scripted-player",
                                 [&loop] { return loop.uptime(); });
    player.setTrack({ .id = "/org/tarnwick/track/1", .title = "Blue Train", .artist = { "The Quartet" },
                      .album = "Sessions", .length = length, .artUrl = "file://" + cover.string() });
    bool announced = false;
    const auto announce = [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    };
    // The name is granted on a later turn: look once a turn until it is.
    std::function<void()> waitForName = [&] {
        if (player.hasName()) {
            announced = true;
            announce("ready");
            return;
        }
        loop.scheduleAt(loop.uptime() + 0.01, 0.005, RunLoopMode::common, waitForName);
    };
    loop.post(waitForName);
    LineReader::Splitter lines;
    loop.watchFd(STDIN_FILENO, fdReadable | fdHangup, [&](unsigned) {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            loop.stop();
            return;
        }
        lines.feed(std::string_view(buffer, std::size_t(n)), [&](std::string line) {
            if (line == "play") player.setStatus("Playing");
            else if (line == "pause") player.setStatus("Paused");
            else if (line == "stop") player.setStatus("Stopped");
            else {
                std::fprintf(stderr, "tarnwick-scripted-player: unknown command \"%s\"\n", line.c_str());
                return;
            }
            player.flush();
            announce(player.status());
        });
    });
    loop.run();
    return announced ? 0 : 1;
}

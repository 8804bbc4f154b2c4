// Process entry. Until the island exists, this runs the start-up, logs it and exits cleanly when asked.
#include <signal.h>

#include <cstdio>

#include "Foundation/PosixRunLoop.hpp"

int main(int argc, char** argv) {
    tarnwick::PosixRunLoop loop;
    loop.onSignal(SIGINT, [&] { loop.stop(); });
    loop.onSignal(SIGTERM, [&] { loop.stop(); });
    loop.main().async([] { std::fputs("Tarnwick started\n", stderr); });
    loop.run();
    std::fputs("Tarnwick stopped\n", stderr);
    return 0;
}

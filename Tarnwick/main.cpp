// Process entry. Until the island exists, this runs the start-up, logs it and exits cleanly when asked.
#include <signal.h>

#include <cstdio>

#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/SignalSource.hpp"

int main(int argc, char** argv) {
    tarnwick::PosixRunLoop loop;
    tarnwick::SignalSource stopSignals(loop, { SIGINT, SIGTERM }, [&](int) { loop.stop(); });
    loop.main().async([] { std::fputs("Tarnwick started\n", stderr); });
    loop.run();
    std::fputs("Tarnwick stopped\n", stderr);
    return 0;
}

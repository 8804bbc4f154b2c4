/*
 * Starts child processes for tests and gathers what they print through callbacks served by the
 * caller's run loop, so lines and exit fill up only while that loop runs. The built tool and a
 * private dbus-daemon are both started this way.
 */
#include "TarnwickNowPlaying/tests/TestSupport.hpp"

#include <cstdlib>

#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick::test {

RunningChild::RunningChild(const std::string& path, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, RunLoop& loop)
    : process(path, arguments, loop) {
    for (const auto& [name, value] : environment) process.environment.set(name, value);
    process.pipesInput = true;
    // The callbacks hold this, so the object must stay at one address, and they are set before
    // start so that no output is missed.
    process.onOutputLine = [this](std::string_view line) { lines.emplace_back(line); };
    process.onErrorLine = [this](std::string_view line) { errorLines.emplace_back(line); };
    process.onExit = [this](const ProcessStatus& status) { exit = status; };
    started = process.start();
}

std::unique_ptr<RunningChild> startTool(RunLoop& loop, const std::map<std::string, std::string>& environment) {
    const char* build = std::getenv("TARNWICK_BUILD_DIR");
    const std::string path = std::string(build ? build : "build/dev") + "/TarnwickNowPlaying/TarnwickNowPlaying";
    return std::make_unique<RunningChild>(path, std::vector<std::string> {}, environment, loop);
}

PrivateBus::PrivateBus(VirtualRunLoop& loop) {
    m_daemon = std::make_unique<RunningChild>(
        "/usr/bin/dbus-daemon", std::vector<std::string> { "--session", "--nofork", "--nopidfile", "--print-address=1" },
        std::map<std::string, std::string> {}, loop);
    if (!m_daemon->started) return;
    // Waiting for an exit too ends the wait when the daemon dies before printing; the address then
    // stays empty.
    loop.runUntil([&] { return !m_daemon->lines.empty() || m_daemon->exit; });
    if (!m_daemon->lines.empty()) m_address = m_daemon->lines.front();
}

}

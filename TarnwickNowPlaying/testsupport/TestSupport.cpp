/*
 * Runs child programs for tests on the caller's run loop, gathering their output line by line as
 * the loop turns. The tool starters and the private bus both go through RunningChild, which sets
 * up its environment and callbacks before it starts the process. The bus also turns the loop
 * itself, since its address is known only once the daemon has printed it.
 */
#include "TarnwickNowPlaying/testsupport/TestSupport.hpp"

#include "Foundation/VirtualRunLoop.hpp"
#include "Tests/Support/BuildFolder.hpp"

namespace tarnwick::test {

RunningChild::RunningChild(const std::string& path, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, RunLoop& loop)
    : process(path, arguments, loop) {
    for (const auto& [name, value] : environment) process.environment.set(name, value);
    process.pipesInput = true;
    // The callbacks hold `this`, so the object must stay at one address while they can run; the
    // starters hand it out in a unique_ptr for that.
    process.onOutputLine = [this](std::string_view line) { lines.emplace_back(line); };
    process.onErrorLine = [this](std::string_view line) { errorLines.emplace_back(line); };
    process.onExit = [this](const ProcessStatus& status) { exit = status; };
    started = process.start();
}

std::unique_ptr<RunningChild> startTool(RunLoop& loop, const std::map<std::string, std::string>& environment) {
    const std::string path = buildFolder() / "TarnwickNowPlaying" / "TarnwickNowPlaying";
    return std::make_unique<RunningChild>(path, std::vector<std::string> {}, environment, loop);
}

std::unique_ptr<RunningChild> startScriptedTool(RunLoop& loop, const std::string& script,
                                               std::optional<double> stallSeconds) {
    const std::string path = buildFolder() / "TarnwickNowPlaying" / "TarnwickNowPlayingScripted";
    std::vector<std::string> arguments { script };
    // Passed with six decimals: 0.5 goes as "0.500000".
    if (stallSeconds) arguments.push_back(std::to_string(*stallSeconds));
    return std::make_unique<RunningChild>(path, arguments, std::map<std::string, std::string> {}, loop);
}

PrivateBus::PrivateBus(VirtualRunLoop& loop) {
    m_daemon = std::make_unique<RunningChild>(
        "/usr/bin/dbus-daemon", std::vector<std::string> { "--session", "--nofork", "--nopidfile", "--print-address=1" },
        std::map<std::string, std::string> {}, loop);
    if (!m_daemon->started) return;
    // The exit ends the wait too: a daemon that dies without printing would leave `lines` empty
    // for good.
    loop.runUntil([&] { return !m_daemon->lines.empty() || m_daemon->exit; });
    if (!m_daemon->lines.empty()) m_address = m_daemon->lines.front();
}

}

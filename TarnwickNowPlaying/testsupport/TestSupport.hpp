#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Process.hpp"

namespace tarnwick {
class VirtualRunLoop;
}

namespace tarnwick::test {

// A child started with pipes, its lines and its end collected as the loop runs.
struct RunningChild {
    RunningChild(const std::string& path, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, RunLoop& loop);
    Process process;
    std::vector<std::string> lines;
    std::vector<std::string> errorLines;
    std::optional<ProcessStatus> exit;
    Status started;
};

// The built tool, beside the tests in the build folder, with these variables added.
std::unique_ptr<RunningChild> startTool(RunLoop& loop, const std::map<std::string, std::string>& environment);
// The test build of the tool, around the scripted player in the file `script`; with `stallSeconds` its main
// loop is held up that long at start.
std::unique_ptr<RunningChild> startScriptedTool(RunLoop& loop, const std::string& script,
                                               std::optional<double> stallSeconds = std::nullopt);

// A private session bus (dbus-daemon) for one test; address() is empty when it could not start.
class PrivateBus {
public:
    explicit PrivateBus(VirtualRunLoop& loop);
    const std::string& address() const { return m_address; }

private:
    std::unique_ptr<RunningChild> m_daemon;
    std::string m_address;
};

}

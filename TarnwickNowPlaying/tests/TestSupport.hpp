#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::test {

// A child process with pipes on its standard input, output and error; killed if still running at the end.
class ChildProcess {
public:
    ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    void write(const std::string& text);
    void closeInput();
    int outputFd() const { return m_out; }
    int errorFd() const { return m_err; }
    // The exit status once it has exited (a signal gives 128 + its number).
    std::optional<int> exitStatus();

private:
    pid_t m_pid { -1 };
    int m_in { -1 }, m_out { -1 }, m_err { -1 };
    std::optional<int> m_status;
};

// Collects the lines written on a descriptor, served by a run loop.
class LineCollector {
public:
    LineCollector(RunLoop& loop, int fd);
    ~LineCollector();
    std::vector<std::string> lines;
    std::string partial;
    bool ended { false };

private:
    RunLoop& m_loop;
    RunLoop::Id m_watch { 0 };
    int m_fd;
};

// A private session bus (dbus-daemon) for one test.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    const std::string& address() const { return m_address; }

private:
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
};

// The built tool, beside the tests in the build folder.
std::string toolPath();

}

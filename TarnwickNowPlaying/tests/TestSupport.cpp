#include "TarnwickNowPlaying/tests/TestSupport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tarnwick::test {

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!environment.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [k, v] : environment) env.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args { path };
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    signal(SIGPIPE, SIG_IGN);  // writing to a child that has gone must fail, not end the test
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !exitStatus()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    for (int fd : { m_in, m_out, m_err })
        if (fd >= 0) close(fd);
}

void ChildProcess::write(const std::string& text) {
    if (m_in < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

void ChildProcess::closeInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
}

std::optional<int> ChildProcess::exitStatus() {
    if (m_status || m_pid <= 0) return m_status;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return std::nullopt;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

LineCollector::LineCollector(RunLoop& loop, int fd) : m_loop(loop), m_fd(fd) {
    m_watch = loop.watchFd(fd, fdReadable, [this](unsigned) {
        char buffer[65536];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            ended = true;
            m_loop.unwatchFd(m_watch);
            m_watch = 0;
            return;
        }
        partial.append(buffer, std::size_t(n));
        for (auto newline = partial.find('\n'); newline != std::string::npos; newline = partial.find('\n')) {
            lines.push_back(partial.substr(0, newline));
            partial.erase(0, newline + 1);
        }
    });
}

LineCollector::~LineCollector() {
    if (m_watch) m_loop.unwatchFd(m_watch);
}

PrivateBus::PrivateBus() {
    m_daemon = std::make_unique<ChildProcess>("/usr/bin/dbus-daemon", std::vector<std::string> {
        "--session", "--nofork", "--nopidfile", "--print-address=1" });
    pollfd p { m_daemon->outputFd(), POLLIN, 0 };
    std::string text;
    while (text.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0) {
        char buffer[512];
        const ssize_t n = read(p.fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    m_address = text.substr(0, text.find('\n'));
}

PrivateBus::~PrivateBus() = default;

std::string toolPath() {
    const char* build = std::getenv("TARNWICK_BUILD_DIR");
    return std::string(build ? build : "build/dev") + "/TarnwickNowPlaying/TarnwickNowPlaying";
}

}

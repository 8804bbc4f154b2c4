#include "Tests/Support/Desktop/PrivatePulseServer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick::test {

namespace {
bool answers(const std::filesystem::path& socket) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socket.native().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, socket.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return ok;
}
}

PrivatePulseServer::PrivatePulseServer() {
    char pattern[] = "/tmp/tarnwick-pulse-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_why = "no temporary folder";
        return;
    }
    m_folder = pattern;
    if (!launch()) return;
    const auto socket = m_folder / "native";
    m_address = "unix:" + socket.string();
    setenv("PULSE_SERVER", m_address.c_str(), 1);
    // A client that loses the server (the sound feedback's, at the end of a test) must not start one
    // of its own: the fork it would make in a threaded, sanitized process hangs before it runs.
    const auto config = m_folder / "client.conf";
    std::ofstream(config) << "autospawn = no\n";
    setenv("PULSE_CLIENTCONFIG", config.c_str(), 1);
    // Nor may a reconnecting client start a session bus (libdbus's autolaunch forks the same way).
    // Left set for the rest of the process: the reconnect comes after this fixture is gone.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

bool PrivatePulseServer::launch() {
    const auto socket = m_folder / "native";
    const std::string native = "module-native-protocol-unix socket=" + socket.string() + " auth-anonymous=1";
    const std::string args[] = { "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--load=" + native, "--load=module-null-sink sink_name=a",
                                 "--load=module-null-sink sink_name=b" };
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (m_folder / "log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = 0;
        m_why = "pulseaudio could not be started";
        return false;
    }
    // A real server starting: wait for its socket, a few seconds at most.
    for (int i = 0; i < 100; ++i) {
        if (answers(socket)) return true;
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_why = "pulseaudio did not start (see " + log + ")";
    return false;
}

void PrivatePulseServer::stop() {
    if (!m_pid) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

bool PrivatePulseServer::restart() {
    stop();
    return !m_folder.empty() && launch();
}

PrivatePulseServer::~PrivatePulseServer() {
    if (!m_address.empty()) {
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_CLIENTCONFIG");
    }
    if (m_pid) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
}

}

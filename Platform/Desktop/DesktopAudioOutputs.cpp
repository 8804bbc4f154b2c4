#include "Platform/Desktop/DesktopAudioOutputs.hpp"

#include <sys/inotify.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Foundation/ModuleBesideExecutable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Desktop/PulseSinks.hpp"

namespace tarnwick::platform::desktop {

namespace {
// Where the server's socket will be, as libpulse looks for it: the first local socket PULSE_SERVER names,
// else the runtime folder's. None for a server reached only over the network.
std::optional<std::filesystem::path> pulseSocketPath() {
    if (const char* servers = std::getenv("PULSE_SERVER"); servers && *servers) {
        std::istringstream words(servers);
        for (std::string word; words >> word;) {
            // "{machine id}" limits an entry to one machine; what follows is the address.
            if (word.starts_with('{')) word.erase(0, std::min(word.size(), word.find('}') + 1));
            if (word.starts_with("unix:")) word.erase(0, 5);
            if (word.starts_with('/')) return std::filesystem::path(word);
        }
        return std::nullopt;
    }
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "native";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "pulse" / "native";
    return std::nullopt;
}

// Whether a client configuration file that libpulse reads names a server or lets it look beyond the sockets.
bool clientConfigurationNamesAServer() {
    std::vector<std::filesystem::path> files;
    if (const char* named = std::getenv("PULSE_CLIENTCONFIG"); named && *named) {
        files.emplace_back(named);
    } else {
        const char* home = std::getenv("HOME");
        if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
            files.push_back(std::filesystem::path(config) / "pulse" / "client.conf");
        else if (home && *home == '/')
            files.push_back(std::filesystem::path(home) / ".config" / "pulse" / "client.conf");
        if (home && *home == '/') files.push_back(std::filesystem::path(home) / ".pulse" / "client.conf");
        files.emplace_back("/etc/pulse/client.conf");
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/etc/pulse/client.conf.d", ec))
            if (entry.path().extension() == ".conf") files.push_back(entry.path());
    }
    for (const auto& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto key = line.substr(0, line.find('='));
            const auto first = key.find_first_not_of(" \t");
            if (first == std::string::npos || key.size() == line.size()) continue;
            const auto name = key.substr(first, key.find_last_not_of(" \t") + 1 - first);
            if (name == "default-server" || name == "auto-connect-localhost" || name == "auto-connect-display") return true;
        }
    }
    return false;
}

// Whether the display's root window names a server, as a server started for it publishes itself.
bool displayNamesAServer() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    // A display that cannot be asked may still name one.
    bool named = true;
    if (!xcb_connection_has_error(c)) {
        static constexpr char property[] = "PULSE_SERVER";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof property - 1, property), nullptr);
        named = false;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
            for (int i = 0; i < screen && roots.rem > 1; ++i) xcb_screen_next(&roots);
            auto* value = xcb_get_property_reply(
                c, xcb_get_property(c, 0, roots.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
            named = value && xcb_get_property_value_length(value) > 0;
            free(value);
        }
        free(atom);
    }
    xcb_disconnect(c);
    return named;
}

}

bool soundServerMayAnswer() {
    if (const char* servers = std::getenv("PULSE_SERVER"); servers && *servers) return true;
    const auto socket = pulseSocketPath();
    std::error_code ec;
    if (!socket || std::filesystem::exists(*socket, ec) || std::filesystem::exists("/var/run/pulse/native", ec)) return true;
    return clientConfigurationNamesAServer() || displayNamesAServer();
}

double DesktopAudioOutputs::Backoff::next() {
    const int n = failures++;
    if (n == 0) return 0;
    return std::min(longest, first * std::pow(2.0, std::min(n - 1, 16)));
}

DesktopAudioOutputs::DesktopAudioOutputs(RunLoop& loop) : m_loop(loop) {
    watchServerSocket();
    connectNow();
}

DesktopAudioOutputs::~DesktopAudioOutputs() {
    m_alive.reset();
    m_retry.cancel();
    // libpulse's thread ends here, before the rest of this goes.
    m_pulse.reset();
    if (m_inotifyWatch) m_loop.unwatchFd(*m_inotifyWatch);
    if (m_inotify >= 0) ::close(m_inotify);
}

void DesktopAudioOutputs::connectNow() {
    m_retry.cancel();
    m_retryAt.reset();
    ++m_attempts;
    m_connecting = true;
    ++m_generation;
    if (m_pulse) {
        m_pulse->connect(m_generation);
        return;
    }
    if (m_loadingPulse || m_pulseMissing) return;
    // The module's libraries load off the main thread, and only once some server may answer.
    m_loadingPulse = true;
    detail::runDetached([this, alive = std::weak_ptr<bool>(m_alive), loop = &m_loop] {
        const bool mayAnswer = soundServerMayAnswer();
        void* entry = mayAnswer ? moduleEntryOrLogged("tarnwick-audio.so", "tarnwickOpenPulseSinks", "Audio") : nullptr;
        RunLoop::postIfAlive(loop, [this, alive, mayAnswer, entry] {
            if (alive.lock()) pulseLoaded(mayAnswer, entry);
        });
    });
}

void DesktopAudioOutputs::pulseLoaded(bool mayAnswer, void* entry) {
    m_loadingPulse = false;
    if (entry) {
        std::weak_ptr<bool> alive = m_alive;
        reinterpret_cast<void (*)(DesktopAudioOutputs*, std::weak_ptr<bool>*, RunLoop*, std::unique_ptr<PulseSinks>*)>(entry)(
            this, &alive, &m_loop, &m_pulse);
    }
    if (m_pulse) {
        m_pulse->connect(m_generation);
        return;
    }
    // Without the module (logged) there are no devices for the run; without a server, as a failed try.
    m_pulseMissing = mayAnswer;
    if (m_pulseMissing) m_connecting = false;
    else connectionLost(m_generation);
}

void DesktopAudioOutputs::connectionLost(std::uint64_t generation) {
    if (generation != m_generation) return;
    m_connected = m_connecting = false;
    const double at = m_loop.uptime() + m_backoff.next();
    m_retryAt = at;
    m_retry = WorkItem(&m_loop, m_loop.scheduleAt(at, 0, RunLoopMode::common, [this] {
        m_retry.detach();
        connectNow();
    }));
}

void DesktopAudioOutputs::connectionReady(std::uint64_t generation) {
    if (generation != m_generation) return;
    m_connected = true;
    m_connecting = false;
    m_backoff.reset();
}

void DesktopAudioOutputs::watchServerSocket() {
    const auto socket = pulseSocketPath();
    if (!socket) return;
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return;
    m_socketFolder = socket->parent_path().string();
    m_socketName = socket->filename().string();
    m_folderWatch = inotify_add_watch(m_inotify, m_socketFolder.c_str(), IN_CREATE | IN_MOVED_TO);
    // A folder the server makes when it starts: its parent says when it comes.
    if (m_folderWatch < 0)
        m_parentWatch = inotify_add_watch(m_inotify, socket->parent_path().parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
    m_inotifyWatch = m_loop.watchFd(m_inotify, fdReadable, [this](unsigned) { socketFolderChanged(); });
}

void DesktopAudioOutputs::socketFolderChanged() {
    const std::filesystem::path folder(m_socketFolder);
    bool appeared = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(m_inotify, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            const std::string name = event->len ? event->name : "";
            if (event->wd == m_folderWatch && (event->mask & IN_IGNORED)) {
                // The folder went: wait for it again.
                m_folderWatch = -1;
                m_parentWatch = inotify_add_watch(m_inotify, folder.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
            } else if (event->wd == m_folderWatch && name == m_socketName) {
                appeared = true;
            } else if (event->wd == m_parentWatch && name == folder.filename().string()) {
                inotify_rm_watch(m_inotify, m_parentWatch);
                m_parentWatch = -1;
                m_folderWatch = inotify_add_watch(m_inotify, m_socketFolder.c_str(), IN_CREATE | IN_MOVED_TO);
                std::error_code ec;
                if (std::filesystem::exists(folder / m_socketName, ec)) appeared = true;
            }
        }
    }
    if (!appeared || m_connected) return;
    // The server is starting: try now, and soon again should it not listen yet.
    m_backoff.reset();
    if (!m_connecting) connectNow();
}

void DesktopAudioOutputs::apply(std::vector<AudioOutputDevice> devices, std::vector<std::string> names,
                                std::map<std::uint32_t, Levels> levels, std::optional<std::uint32_t> fallback) {
    const bool listChanged = devices != m_devices || names != m_names;
    const bool defaultChanged = fallback != m_default;
    const auto previous = std::exchange(m_levels, std::move(levels));
    m_devices = std::move(devices);
    m_names = std::move(names);
    m_default = fallback;
    if (listChanged) deviceListDidChange.emit();
    if (defaultChanged) defaultDeviceDidChange.emit();
    if (listChanged || defaultChanged) devicesDidChange.emit();
    for (const auto& [id, was] : previous) {
        const auto now = m_levels.find(id);
        if (now == m_levels.end()) continue;
        if (now->second.volume != was.volume) volumeDidChange.emit(id);
        if (now->second.muted != was.muted) muteDidChange.emit(id);
    }
}

void DesktopAudioOutputs::setDefaultDevice(std::uint32_t identifier) {
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.identifier == identifier; });
    if (it == m_devices.end() || !m_pulse) return;
    m_pulse->setDefaultSink(m_names[std::size_t(it - m_devices.begin())]);
}

AudioReading<std::string> DesktopAudioOutputs::name(std::uint32_t device) const {
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.identifier == device; });
    if (it == m_devices.end()) return { noSuchDevice, {} };
    return { 0, it->name };
}

AudioReading<float> DesktopAudioOutputs::volume(std::uint32_t device) const {
    const auto it = m_levels.find(device);
    if (it == m_levels.end()) return { noSuchDevice, 0 };
    return { 0, it->second.volume };
}

AudioReading<bool> DesktopAudioOutputs::isMuted(std::uint32_t device) const {
    const auto it = m_levels.find(device);
    if (it == m_levels.end()) return { noSuchDevice, false };
    return { 0, it->second.muted };
}

std::int32_t DesktopAudioOutputs::setVolume(std::uint32_t device, float level) {
    if (!m_pulse || !m_levels.count(device) || !std::isfinite(level)) return noSuchDevice;
    return m_pulse->setVolume(device, level);
}

std::int32_t DesktopAudioOutputs::setMuted(std::uint32_t device, bool muted) {
    if (!m_pulse || !m_levels.count(device)) return noSuchDevice;
    return m_pulse->setMuted(device, muted);
}

}

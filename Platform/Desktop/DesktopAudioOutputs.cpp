#include "Platform/Desktop/DesktopAudioOutputs.hpp"

#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <sstream>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::desktop {

namespace {
// How long a volume or mute write may wait for the server before the device's real level is read back.
constexpr pa_usec_t writeAnswerLimit = 50 * PA_USEC_PER_MSEC;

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
}

double DesktopAudioOutputs::Backoff::next() {
    const int n = failures++;
    if (n == 0) return 0;
    return std::min(longest, first * std::pow(2.0, std::min(n - 1, 16)));
}

// Everything here but the constructor and destructor runs on libpulse's thread, under its lock.
struct DesktopAudioOutputs::Pulse {
    DesktopAudioOutputs* owner { nullptr };
    std::weak_ptr<bool> alive;
    RunLoop* loop { nullptr };
    pa_threaded_mainloop* mainloop { nullptr };
    pa_context* context { nullptr };
    // The main thread's number for this context, carried by what it reports.
    std::uint64_t generation { 0 };
    // One reading: the sinks, then the server's default.
    std::vector<AudioOutputDevice> sinks;
    std::vector<std::string> names;
    std::map<std::uint32_t, Levels> levels;
    bool reading { false }, readAgain { false };
    // Each sink's channel volumes, kept so a write scales them together.
    std::map<std::uint32_t, pa_cvolume> channels;

    // A write in flight: done once the server answered and the time limit passed, whichever is later.
    struct Write {
        Pulse* pulse;
        std::uint32_t device;
        bool isVolume;
        pa_operation* operation { nullptr };
        bool answered { false }, limitPassed { false };
    };
    std::list<Write> writes;

    // Makes a new context for `generation`, leaving the old one and what it was reading. Under the lock.
    void connect(std::uint64_t newGeneration) {
        dropContext();
        generation = newGeneration;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tarnwick");
        context = pa_context_new_with_proplist(api, "Tarnwick", props);
        pa_proplist_free(props);
        if (!context) {
            reportLost();
            return;
        }
        pa_context_set_state_callback(context, &Pulse::onState, this);
        pa_context_set_subscribe_callback(context, &Pulse::onEvent, this);
        // Never start a server, nor wait inside libpulse for one: a failure is retried from the main thread.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
            pa_context_get_state(context) != PA_CONTEXT_FAILED)
            reportLost();
    }

    void dropContext() {
        reading = readAgain = false;
        channels.clear();
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void reportLost() {
        auto* o = owner;
        auto a = alive;
        RunLoop::postIfAlive(loop, [o, a, g = generation] {
            if (a.lock()) o->connectionLost(g);
        });
    }

    void reportReady() {
        auto* o = owner;
        auto a = alive;
        RunLoop::postIfAlive(loop, [o, a, g = generation] {
            if (a.lock()) o->connectionReady(g);
        });
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    static void onState(pa_context* c, void* userdata) {
        auto* self = static_cast<Pulse*>(userdata);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* o = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(o);
            self->reportReady();
            self->read();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The server went away: no devices until one answers again.
            self->channels.clear();
            self->reading = self->readAgain = false;
            self->publish({}, {}, {}, std::nullopt);
            self->reportLost();
            break;
        default: break;
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata) {
        static_cast<Pulse*>(userdata)->read();
    }

    void read() {
        if (reading) {
            readAgain = true;
            return;
        }
        reading = true;
        sinks.clear();
        names.clear();
        levels.clear();
        if (pa_operation* o = pa_context_get_sink_info_list(context, &Pulse::onSink, this)) pa_operation_unref(o);
        else reading = false;
    }

    static void onSink(pa_context* c, const pa_sink_info* info, int eol, void* userdata) {
        auto* self = static_cast<Pulse*>(userdata);
        if (eol < 0) {
            // A change announced meanwhile still needs its read.
            self->finishRead();
            return;
        }
        if (!eol && info) {
            const std::string description = info->description && *info->description ? info->description : info->name ? info->name : "";
            const std::uint32_t id = info->index + 1;
            self->sinks.push_back({ id, description, true });
            self->names.push_back(info->name ? info->name : "");
            // The loudest channel over the normal volume, as desktop sliders show it.
            const double scalar = double(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM;
            self->levels[id] = { float(std::clamp(scalar, 0.0, 1.0)), info->mute != 0 };
            self->channels[info->index] = info->volume;
            return;
        }
        if (pa_operation* o = pa_context_get_server_info(c, &Pulse::onServer, self)) pa_operation_unref(o);
        else self->finishRead();
    }

    void finishRead() {
        reading = false;
        if (std::exchange(readAgain, false) && ready()) read();
    }

    static void onServer(pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<Pulse*>(userdata);
        std::optional<std::uint32_t> fallback;
        if (info && info->default_sink_name)
            for (std::size_t i = 0; i < self->names.size(); ++i)
                if (self->names[i] == info->default_sink_name) fallback = self->sinks[i].identifier;
        std::erase_if(self->channels, [&](const auto& entry) { return !self->levels.count(entry.first + 1); });
        self->publish(self->sinks, self->names, self->levels, fallback);
        self->finishRead();
    }

    void publish(std::vector<AudioOutputDevice> devices, std::vector<std::string> sinkNames,
                 std::map<std::uint32_t, Levels> sinkLevels, std::optional<std::uint32_t> fallback) {
        auto* o = owner;
        auto a = alive;
        RunLoop::postIfAlive(loop, [o, a, devices = std::move(devices), sinkNames = std::move(sinkNames),
                                    sinkLevels = std::move(sinkLevels), fallback]() mutable {
            if (a.lock()) o->apply(std::move(devices), std::move(sinkNames), std::move(sinkLevels), fallback);
        });
    }

    // The device keeps the level it has: tell the main thread to read it again.
    void levelUnchanged(std::uint32_t device, bool isVolume) {
        auto* o = owner;
        auto a = alive;
        RunLoop::postIfAlive(loop, [o, a, device, isVolume] {
            if (!a.lock()) return;
            if (isVolume) o->volumeDidChange.emit(device);
            else o->muteDidChange.emit(device);
        });
    }

    // Starts a write and its time limit; 0 once sent. Under the lock.
    template <class Start> std::int32_t send(std::uint32_t device, bool isVolume, Start start) {
        auto& write = writes.emplace_back(Write { this, device, isVolume });
        write.operation = start(context, &write);
        if (!write.operation) {
            writes.pop_back();
            return AudioOutputs::noSuchDevice;
        }
        pa_context_rttime_new(context, pa_rtclock_now() + writeAnswerLimit, &Pulse::onWriteLimit, &write);
        return 0;
    }

    static void onWritten(pa_context*, int success, void* userdata) {
        auto* write = static_cast<Write*>(userdata);
        write->answered = true;
        // A refusal after the limit was already reported once.
        if (!success && !write->limitPassed) write->pulse->levelUnchanged(write->device, write->isVolume);
        write->pulse->finish(write);
    }

    static void onWriteLimit(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata) {
        api->time_free(event);
        auto* write = static_cast<Write*>(userdata);
        write->limitPassed = true;
        // A context that failed meanwhile never answers.
        if (pa_operation_get_state(write->operation) != PA_OPERATION_RUNNING) write->answered = true;
        if (!write->answered) write->pulse->levelUnchanged(write->device, write->isVolume);
        write->pulse->finish(write);
    }

    void finish(Write* write) {
        if (!write->answered || !write->limitPassed) return;
        pa_operation_unref(write->operation);
        writes.remove_if([&](const Write& w) { return &w == write; });
    }
};

DesktopAudioOutputs::DesktopAudioOutputs(RunLoop& loop) : m_loop(loop), m_pulse(std::make_unique<Pulse>()) {
    m_pulse->owner = this;
    m_pulse->alive = m_alive;
    m_pulse->loop = &loop;
    m_pulse->mainloop = pa_threaded_mainloop_new();
    if (!m_pulse->mainloop) return;
    watchServerSocket();
    connectNow();
    pa_threaded_mainloop_start(m_pulse->mainloop);
}

DesktopAudioOutputs::~DesktopAudioOutputs() {
    m_alive.reset();
    m_retry.cancel();
    if (m_inotifyWatch) m_loop.unwatchFd(*m_inotifyWatch);
    if (m_inotify >= 0) ::close(m_inotify);
    if (!m_pulse->mainloop) return;
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    if (m_pulse->context) {
        pa_context_set_state_callback(m_pulse->context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_pulse->context, nullptr, nullptr);
        pa_context_disconnect(m_pulse->context);
    }
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
    pa_threaded_mainloop_stop(m_pulse->mainloop);
    for (auto& write : m_pulse->writes) pa_operation_unref(write.operation);
    if (m_pulse->context) pa_context_unref(m_pulse->context);
    pa_threaded_mainloop_free(m_pulse->mainloop);
}

void DesktopAudioOutputs::connectNow() {
    m_retry.cancel();
    m_retryAt.reset();
    ++m_attempts;
    m_connecting = true;
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    m_pulse->connect(++m_generation);
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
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
    if (it == m_devices.end() || !m_pulse->mainloop) return;
    const std::string name = m_names[std::size_t(it - m_devices.begin())];
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    if (m_pulse->ready())
        if (pa_operation* o = pa_context_set_default_sink(m_pulse->context, name.c_str(), nullptr, nullptr)) pa_operation_unref(o);
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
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
    if (!m_pulse->mainloop || !m_levels.count(device) || !std::isfinite(level)) return noSuchDevice;
    std::int32_t status = noSuchDevice;
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    const auto channels = m_pulse->channels.find(device - 1);
    if (m_pulse->ready() && channels != m_pulse->channels.end()) {
        pa_cvolume scaled = channels->second;
        const auto target = pa_volume_t(std::lround(std::clamp(double(level), 0.0, 1.0) * PA_VOLUME_NORM));
        pa_cvolume_scale(&scaled, target);
        // Later writes before the server's answer scale from this one.
        channels->second = scaled;
        status = m_pulse->send(device, true, [&](pa_context* c, void* write) {
            return pa_context_set_sink_volume_by_index(c, device - 1, &scaled, &Pulse::onWritten, write);
        });
    }
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
    return status;
}

std::int32_t DesktopAudioOutputs::setMuted(std::uint32_t device, bool muted) {
    if (!m_pulse->mainloop || !m_levels.count(device)) return noSuchDevice;
    std::int32_t status = noSuchDevice;
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    if (m_pulse->ready())
        status = m_pulse->send(device, false, [&](pa_context* c, void* write) {
            return pa_context_set_sink_mute_by_index(c, device - 1, muted, &Pulse::onWritten, write);
        });
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
    return status;
}

}

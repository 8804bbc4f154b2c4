#include "Platform/Desktop/DesktopAudioOutputs.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <list>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DBusRead.hpp"

namespace tarnwick::platform::desktop {

namespace {
// How long a volume or mute write may wait for the server before the device's real level is read back.
constexpr pa_usec_t writeAnswerLimit = 50 * PA_USEC_PER_MSEC;
}

// Everything here but the constructor and destructor runs on libpulse's thread, under its lock.
struct DesktopAudioOutputs::Pulse {
    DesktopAudioOutputs* owner { nullptr };
    std::weak_ptr<bool> alive;
    RunLoop* loop { nullptr };
    pa_threaded_mainloop* mainloop { nullptr };
    pa_context* context { nullptr };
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

    void connect() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tarnwick");
        context = pa_context_new_with_proplist(api, "Tarnwick", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(context, &Pulse::onState, this);
        pa_context_set_subscribe_callback(context, &Pulse::onEvent, this);
        // Never start a server. Keep trying for one that comes later only where the session names its bus:
        // libpulse waits for a server to appear on the session bus, and asking libdbus for a bus the session
        // does not name makes it fork this process to start one, once per retry.
        const auto flags = PA_CONTEXT_NOAUTOSPAWN | (sessionNamesItsBus() ? PA_CONTEXT_NOFAIL : 0);
        pa_context_connect(context, nullptr, pa_context_flags_t(flags), nullptr);
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    static void onState(pa_context* c, void* userdata) {
        auto* self = static_cast<Pulse*>(userdata);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* o = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(o);
            self->read();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The server went away: no devices until one answers again.
            self->channels.clear();
            self->publish({}, {}, {}, std::nullopt);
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
            self->reading = false;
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
        else self->reading = false;
    }

    static void onServer(pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<Pulse*>(userdata);
        std::optional<std::uint32_t> fallback;
        if (info && info->default_sink_name)
            for (std::size_t i = 0; i < self->names.size(); ++i)
                if (self->names[i] == info->default_sink_name) fallback = self->sinks[i].identifier;
        std::erase_if(self->channels, [&](const auto& entry) { return !self->levels.count(entry.first + 1); });
        self->publish(self->sinks, self->names, self->levels, fallback);
        self->reading = false;
        if (std::exchange(self->readAgain, false)) self->read();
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
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    m_pulse->connect();
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
    pa_threaded_mainloop_start(m_pulse->mainloop);
}

DesktopAudioOutputs::~DesktopAudioOutputs() {
    m_alive.reset();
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

#include "Platform/Desktop/DesktopAudioOutputs.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::desktop {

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
    bool reading { false }, readAgain { false };

    void connect() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tarnwick");
        context = pa_context_new_with_proplist(api, "Tarnwick", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(context, &Pulse::onState, this);
        pa_context_set_subscribe_callback(context, &Pulse::onEvent, this);
        // Never start a server; keep trying for one that comes later.
        pa_context_connect(context, nullptr, pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL), nullptr);
    }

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
            self->publish({}, {}, std::nullopt);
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
            self->sinks.push_back({ info->index + 1, description });
            self->names.push_back(info->name ? info->name : "");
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
        self->publish(self->sinks, self->names, fallback);
        self->reading = false;
        if (std::exchange(self->readAgain, false)) self->read();
    }

    void publish(std::vector<AudioOutputDevice> devices, std::vector<std::string> sinkNames, std::optional<std::uint32_t> fallback) {
        auto* o = owner;
        auto a = alive;
        RunLoop::postIfAlive(loop, [o, a, devices = std::move(devices), sinkNames = std::move(sinkNames), fallback]() mutable {
            if (a.lock()) o->apply(std::move(devices), std::move(sinkNames), fallback);
        });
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
    if (m_pulse->context) pa_context_unref(m_pulse->context);
    pa_threaded_mainloop_free(m_pulse->mainloop);
}

void DesktopAudioOutputs::apply(std::vector<AudioOutputDevice> devices, std::vector<std::string> names,
                                std::optional<std::uint32_t> fallback) {
    if (devices == m_devices && fallback == m_default && names == m_names) return;
    m_devices = std::move(devices);
    m_names = std::move(names);
    m_default = fallback;
    devicesDidChange.emit();
}

void DesktopAudioOutputs::setDefaultDevice(std::uint32_t identifier) {
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.identifier == identifier; });
    if (it == m_devices.end() || !m_pulse->mainloop) return;
    const std::string name = m_names[std::size_t(it - m_devices.begin())];
    pa_threaded_mainloop_lock(m_pulse->mainloop);
    if (m_pulse->context && pa_context_get_state(m_pulse->context) == PA_CONTEXT_READY)
        if (pa_operation* o = pa_context_set_default_sink(m_pulse->context, name.c_str(), nullptr, nullptr)) pa_operation_unref(o);
    pa_threaded_mainloop_unlock(m_pulse->mainloop);
}

}

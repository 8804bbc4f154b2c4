// DesktopAudioOutputs' side of libpulse in its module beside the executable, and the symbol it looks up.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <list>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DesktopAudioOutputs.hpp"
#include "Platform/Desktop/PulseSinks.hpp"

namespace tarnwick::platform::desktop {

namespace {
// How long a volume or mute write may wait for the server before the device's real level is read back.
constexpr pa_usec_t writeAnswerLimit = 50 * PA_USEC_PER_MSEC;
}

// Everything here but the calls of PulseSinks and the destructor runs on libpulse's thread, under its lock.
struct DesktopAudioOutputs::Pulse final : PulseSinks {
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

    Pulse(DesktopAudioOutputs* o, std::weak_ptr<bool> a, RunLoop* l, pa_threaded_mainloop* m)
        : owner(o), alive(std::move(a)), loop(l), mainloop(m) {}

    ~Pulse() override {
        pa_threaded_mainloop_lock(mainloop);
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
        }
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        for (auto& write : writes) pa_operation_unref(write.operation);
        if (context) pa_context_unref(context);
        pa_threaded_mainloop_free(mainloop);
    }

    void connect(std::uint64_t newGeneration) override {
        pa_threaded_mainloop_lock(mainloop);
        connectLocked(newGeneration);
        pa_threaded_mainloop_unlock(mainloop);
    }

    void setDefaultSink(const std::string& name) override {
        pa_threaded_mainloop_lock(mainloop);
        if (ready())
            if (pa_operation* o = pa_context_set_default_sink(context, name.c_str(), nullptr, nullptr)) pa_operation_unref(o);
        pa_threaded_mainloop_unlock(mainloop);
    }

    std::int32_t setVolume(std::uint32_t device, float level) override {
        std::int32_t status = AudioOutputs::noSuchDevice;
        pa_threaded_mainloop_lock(mainloop);
        const auto found = channels.find(device - 1);
        if (ready() && found != channels.end()) {
            pa_cvolume scaled = found->second;
            const auto target = pa_volume_t(std::lround(std::clamp(double(level), 0.0, 1.0) * PA_VOLUME_NORM));
            pa_cvolume_scale(&scaled, target);
            // Later writes before the server's answer scale from this one.
            found->second = scaled;
            status = send(device, true, [&](pa_context* c, void* write) {
                return pa_context_set_sink_volume_by_index(c, device - 1, &scaled, &Pulse::onWritten, write);
            });
        }
        pa_threaded_mainloop_unlock(mainloop);
        return status;
    }

    std::int32_t setMuted(std::uint32_t device, bool muted) override {
        std::int32_t status = AudioOutputs::noSuchDevice;
        pa_threaded_mainloop_lock(mainloop);
        if (ready())
            status = send(device, false, [&](pa_context* c, void* write) {
                return pa_context_set_sink_mute_by_index(c, device - 1, muted, &Pulse::onWritten, write);
            });
        pa_threaded_mainloop_unlock(mainloop);
        return status;
    }

    // Makes a new context for `generation`, leaving the old one and what it was reading. Under the lock.
    void connectLocked(std::uint64_t newGeneration) {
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

}

// libpulse's thread, started; none when libpulse could not make its loop.
extern "C" __attribute__((visibility("default"))) void
tarnwickOpenPulseSinks(tarnwick::platform::desktop::DesktopAudioOutputs* owner, std::weak_ptr<bool>* alive,
                       tarnwick::RunLoop* loop, std::unique_ptr<tarnwick::platform::desktop::PulseSinks>* sinks) {
    pa_threaded_mainloop* mainloop = pa_threaded_mainloop_new();
    if (!mainloop) return;
    auto pulse = std::make_unique<tarnwick::platform::desktop::DesktopAudioOutputs::Pulse>(owner, *alive, loop, mainloop);
    if (pa_threaded_mainloop_start(mainloop) < 0) return;
    *sinks = std::move(pulse);
}

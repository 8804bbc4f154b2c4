#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace tarnwick::platform {

// One volume, brightness or mute key as the tap sees it, before the system does.
struct MediaKeyEvent {
    static constexpr std::int32_t soundUp = 0, soundDown = 1, brightnessUp = 2, brightnessDown = 3, mute = 7;
    static constexpr int down = 10, up = 11;
    static constexpr std::uint64_t shiftFlag = 0x20000, optionFlag = 0x80000;

    std::int32_t keyCode { 0 };
    int keyState { down };
    bool isRepeat { false };
    std::uint64_t modifierFlags { 0 };
};

// Takes the volume, brightness and mute keys from the system. A tap lives on a thread of its own: made and
// run there, stopped from anywhere.
class MediaKeyTap {
public:
    class Session {
    public:
        virtual ~Session() = default;
        // Waits for keys on the calling thread (the one that installed it) until `stop`.
        virtual void run() = 0;
        // Any thread; `run` returns soon after.
        virtual void stop() = 0;
        // Any thread: after the system disabled it, takes keys again.
        virtual void reenable() = 0;
    };
    struct Handler {
        // On the tap thread: true swallows the key, false passes it on.
        std::function<bool(const MediaKeyEvent&)> onEvent;
        // On the tap thread: the system stopped the tap for answering too slowly.
        std::function<void()> onDisabledByTimeout;
    };

    virtual ~MediaKeyTap() = default;
    // On the tap thread; none when the system refuses a tap (then every key stays with it).
    virtual std::shared_ptr<Session> install(Handler handler) = 0;
};

}

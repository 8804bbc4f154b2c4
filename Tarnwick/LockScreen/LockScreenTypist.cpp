#include "Tarnwick/LockScreen/LockScreenTypist.hpp"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string_view>
#include <thread>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Utf8.hpp"
#include "Platform/DisplayWake.hpp"
#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"

namespace tarnwick {

namespace {

constexpr std::uint16_t typistShiftKeyCode = 56;
constexpr std::uint16_t typistReturnKeyCode = 36;

void typistSleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double typistUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

platform::Events* typistEvents() {
    return platform::Services::isInstalled() ? platform::Services::current().events.get() : nullptr;
}

// The event services live on the main thread: the typist's thread asks there and waits (bounded, so a
// main thread that is not turning fails the step instead of hanging it).
bool typistOnMain(std::function<void(platform::Events&)> fn) {
    auto* events = typistEvents();
    if (!events) return false;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    MainQueue::shared().async([events, fn = std::move(fn), done] {
        fn(*events);
        done->set_value();
    });
    return finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

bool typistPost(const platform::Event& event) {
    return typistOnMain([event](platform::Events& events) { events.post(event); });
}

bool typistRevealPasswordField() {
    // A pointer nudge there and back, then Shift pressed and released: both wake a locker's prompt
    // without putting a character into its field.
    Point at { 400, 400 };
    if (!typistOnMain([&at](platform::Events& events) { at = events.mouseLocation(); })) return false;
    for (const double dx : { 1.0, -1.0 }) {
        platform::Event move = platform::Event::mouse(platform::EventType::mouseMoved, { at.x + dx, at.y });
        move.deltaX = dx;
        typistPost(move);
        typistSleep(0.03);
    }
    if (!typistPost(platform::Event::key(platform::EventType::keyDown, typistShiftKeyCode))) return false;
    typistSleep(0.03);
    return typistPost(platform::Event::key(platform::EventType::keyUp, typistShiftKeyCode));
}

bool typistTypeText(const std::string& text) {
    if (!typistEvents()) return false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t n = utf8SequenceLength(rest);
        if (n == 0) return false;
        const std::string scalar(rest.substr(0, n));
        rest.remove_prefix(n);
        if (!typistPost(platform::Event::key(platform::EventType::keyDown, platform::unicodeKeyCode, scalar))) return false;
        typistSleep(0.012);
        if (!typistPost(platform::Event::key(platform::EventType::keyUp, platform::unicodeKeyCode, scalar))) return false;
        typistSleep(0.024);
    }
    return true;
}

bool typistPressReturn() {
    if (!typistPost(platform::Event::key(platform::EventType::keyDown, typistReturnKeyCode))) return false;
    typistSleep(0.01);
    return typistPost(platform::Event::key(platform::EventType::keyUp, typistReturnKeyCode));
}

}

bool LockScreenTypist::sessionScreenIsLocked() {
    if (!platform::Services::isInstalled()) return false;
    auto& session = platform::Services::current().session;
    return session && session->sessionScreenIsLocked();
}

bool LockScreenTypist::sessionIsOnConsole() {
    if (!platform::Services::isInstalled()) return false;
    auto& session = platform::Services::current().session;
    return session && session->isOnConsole();
}

LockScreenTypist LockScreenTypist::live() {
    LockScreenTypist t;
    t.effects.isLocked = sessionScreenIsLocked;
    t.effects.isOnConsole = sessionIsOnConsole;
    t.effects.hasAccessibility = [] {
        if (!platform::Services::isInstalled()) return false;
        auto& permissions = platform::Services::current().permissions;
        return permissions && permissions->isProcessTrusted();
    };
    t.effects.wakeDisplay = [] {
        if (!platform::Services::isInstalled()) return;
        if (auto wake = platform::Services::current().displayWake)
            MainQueue::shared().async([wake] { wake->declareUserActivity("Tarnwick Face Unlock"); });
    };
    t.effects.reveal = typistRevealPasswordField;
    t.effects.type = typistTypeText;
    t.effects.pressReturn = typistPressReturn;
    t.effects.sleep = typistSleep;
    t.effects.now = typistUptime;
    return t;
}

std::optional<LockScreenTypist::Result> LockScreenTypist::refusal(const std::function<bool()>& isStillValid,
                                                                  const PreparedReveal* prepared) const {
    const bool valid = (!isStillValid || isStillValid()) && (!prepared || !prepared->isStillValid || prepared->isStillValid());
    if (!valid) return Result::superseded;
    if (!effects.hasAccessibility()) return Result::noAccessibility;
    if (!effects.isOnConsole()) return Result::notOnConsole;
    if (!effects.isLocked()) return Result::sessionNotLocked;
    return std::nullopt;
}

std::optional<LockScreenTypist::PreparedReveal> LockScreenTypist::prepareReveal(const std::function<bool()>& isStillValid) const {
    if (refusal(isStillValid, nullptr)) return std::nullopt;
    effects.wakeDisplay();
    if (!effects.reveal()) return std::nullopt;
    const double t = effects.now();
    if (refusal(isStillValid, nullptr)) return std::nullopt;
    return PreparedReveal { t, isStillValid };
}

LockScreenTypist::Result LockScreenTypist::submit(const std::string& password, const std::optional<PreparedReveal>& prepared,
                                                  const std::function<bool()>& isStillValid,
                                                  const std::function<bool()>& mayType) const {
    const PreparedReveal* reveal = prepared ? &*prepared : nullptr;
    if (auto r = refusal(isStillValid, reveal)) return *r;
    double start = 0;
    if (!reveal) {
        effects.wakeDisplay();
        if (!effects.reveal()) return Result::noKeyboardEvents;
        start = effects.now();
    } else {
        start = reveal->completedAt;
    }
    const double elapsed = effects.now() - start;
    const double remaining = std::isfinite(elapsed) && elapsed >= 0 ? revealDelay - elapsed : revealDelay;
    if (remaining > 0) effects.sleep(remaining);
    if (auto r = refusal(isStillValid, reveal)) return *r;
    if (mayType && !mayType()) return Result::keyPressed;
    // Checked before every scalar: an unlock during typing sends nothing more to the desktop.
    std::string_view rest = password;
    while (!rest.empty()) {
        const std::size_t n = utf8SequenceLength(rest);
        if (n == 0) return Result::noKeyboardEvents;
        if (auto r = refusal(isStillValid, reveal)) return *r;
        if (!effects.type(std::string(rest.substr(0, n)))) return Result::noKeyboardEvents;
        rest.remove_prefix(n);
    }
    effects.sleep(settleDelay);
    if (auto r = refusal(isStillValid, reveal)) return *r;
    return effects.pressReturn() ? Result::submitted : Result::noKeyboardEvents;
}

}

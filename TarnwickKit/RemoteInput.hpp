#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/JsonEnum.hpp"

namespace tarnwick {

enum class PointerButton { left, right };

template <> struct RawCases<PointerButton> {
    static constexpr std::string_view typeName = "PointerButton";
    static constexpr std::array values {
        std::pair { PointerButton::left, std::string_view("left") },
        std::pair { PointerButton::right, std::string_view("right") },
    };
};

enum class RemoteKey {
    return_, tab, space, escape, backspace, forwardDelete, upArrow, downArrow,
    leftArrow, rightArrow, pageUp, pageDown, home, end, letterB, letterW,
};

template <> struct RawCases<RemoteKey> {
    static constexpr std::string_view typeName = "RemoteKey";
    static constexpr std::array values {
        std::pair { RemoteKey::return_, std::string_view("return") },
        std::pair { RemoteKey::tab, std::string_view("tab") },
        std::pair { RemoteKey::space, std::string_view("space") },
        std::pair { RemoteKey::escape, std::string_view("escape") },
        std::pair { RemoteKey::backspace, std::string_view("backspace") },
        std::pair { RemoteKey::forwardDelete, std::string_view("forwardDelete") },
        std::pair { RemoteKey::upArrow, std::string_view("upArrow") },
        std::pair { RemoteKey::downArrow, std::string_view("downArrow") },
        std::pair { RemoteKey::leftArrow, std::string_view("leftArrow") },
        std::pair { RemoteKey::rightArrow, std::string_view("rightArrow") },
        std::pair { RemoteKey::pageUp, std::string_view("pageUp") },
        std::pair { RemoteKey::pageDown, std::string_view("pageDown") },
        std::pair { RemoteKey::home, std::string_view("home") },
        std::pair { RemoteKey::end, std::string_view("end") },
        std::pair { RemoteKey::letterB, std::string_view("letterB") },
        std::pair { RemoteKey::letterW, std::string_view("letterW") },
    };
};

// Modifier keys held with a key press; in JSON its raw integer, unknown bits kept.
struct RemoteKeyModifiers {
    std::int64_t rawValue { 0 };

    static constexpr RemoteKeyModifiers shift() { return { 1 }; }
    static constexpr RemoteKeyModifiers control() { return { 2 }; }
    static constexpr RemoteKeyModifiers option() { return { 4 }; }
    static constexpr RemoteKeyModifiers command() { return { 8 }; }

    constexpr bool contains(RemoteKeyModifiers m) const { return (rawValue & m.rawValue) == m.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool isSubset(RemoteKeyModifiers of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr RemoteKeyModifiers operator|(RemoteKeyModifiers m) const { return { rawValue | m.rawValue }; }
    constexpr RemoteKeyModifiers operator&(RemoteKeyModifiers m) const { return { rawValue & m.rawValue }; }
    constexpr RemoteKeyModifiers subtracting(RemoteKeyModifiers m) const { return { rawValue & ~m.rawValue }; }
    void insert(RemoteKeyModifiers m) { rawValue |= m.rawValue; }
    void remove(RemoteKeyModifiers m) { rawValue &= ~m.rawValue; }

    bool operator==(const RemoteKeyModifiers&) const = default;
};

inline void toJson(JsonWriter& w, RemoteKeyModifiers m) { w.integer(m.rawValue); }
inline void fromJson(const JsonReader& r, RemoteKeyModifiers& m) { m.rawValue = r.integer(); }

struct RemoteKeyPress {
    RemoteKey key {};
    RemoteKeyModifiers modifiers;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("key", s.key);
        f("modifiers", s.modifiers);
    }
    bool operator==(const RemoteKeyPress&) const = default;
};

struct RemoteInputStatus {
    bool isAvailable { false };
    std::optional<std::string> reason;

    static RemoteInputStatus available() { return { true, std::nullopt }; }
    static RemoteInputStatus unavailable(std::string reason) { return { false, std::move(reason) }; }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("isAvailable", s.isAvailable);
        f("reason", s.reason);
    }
    bool operator==(const RemoteInputStatus&) const = default;
};

struct PointerDelta {
    double dx { 0 };
    double dy { 0 };
    bool operator==(const PointerDelta&) const = default;
};

// A speed-dependent gain for pointer deltas before they are sent.
namespace PointerAcceleration {
inline constexpr double slowSpeed = 200.0;
inline constexpr double fastSpeed = 1600.0;
inline constexpr double maxGain = 3.0;

// 1 up to the slow speed (and for a speed that is not finite), 3 from the fast speed, a line between.
double gain(double speed);
PointerDelta scaled(double dx, double dy, double speed);
}

// Merges pointer deltas so that at most one is released per `interval`; `flush` when the movement ends.
struct PointerMotionCoalescer {
    double interval { 0 };
    double pendingX { 0 };
    double pendingY { 0 };
    double lastFlush { -std::numeric_limits<double>::infinity() };

    explicit PointerMotionCoalescer(double interval) : interval(interval) {}

    std::optional<PointerDelta> add(double dx, double dy, double at);
    std::optional<PointerDelta> flush();
    bool hasPending() const { return pendingX != 0 || pendingY != 0; }

    bool operator==(const PointerMotionCoalescer&) const = default;
};

}

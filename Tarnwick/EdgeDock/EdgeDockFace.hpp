#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Color.hpp"

namespace tarnwick {

// A colour of the widgets: one of the toolkit's named colours, which differ between the light and the dark
// scheme, or a fixed sRGB colour (a copied colour, a mode tint given as numbers).
struct EdgeDockColor {
    enum class Name { primary, secondary, cyan, pink, purple, green, orange, red, blue, yellow, fixed };

    Name name { Name::primary };
    platform::Color rgb;

    static constexpr EdgeDockColor named(Name n) { return { n, {} }; }
    static constexpr EdgeDockColor fixedColor(platform::Color c) { return { Name::fixed, c }; }
    static constexpr EdgeDockColor primary() { return named(Name::primary); }
    static constexpr EdgeDockColor secondary() { return named(Name::secondary); }
    static constexpr EdgeDockColor cyan() { return named(Name::cyan); }
    static constexpr EdgeDockColor pink() { return named(Name::pink); }
    static constexpr EdgeDockColor purple() { return named(Name::purple); }
    static constexpr EdgeDockColor green() { return named(Name::green); }
    static constexpr EdgeDockColor orange() { return named(Name::orange); }
    static constexpr EdgeDockColor red() { return named(Name::red); }
    static constexpr EdgeDockColor blue() { return named(Name::blue); }

    // The sRGB colour in the light or the dark scheme; primary and secondary are the scheme's text colours.
    platform::Color resolved(bool dark) const;

    bool operator==(const EdgeDockColor& o) const { return name == o.name && (name != Name::fixed || rgb == o.rgb); }
};

// The kind of the newest clip as its face draws it.
struct EdgeDockClipKind {
    struct File { bool isIcon { false }; };
    struct Colour { EdgeDockColor color; };
    struct Link { bool canOpen { false }; };
    struct Text {};
    struct Image {};
    std::variant<File, Colour, Link, Text, Image> kind { Text {} };
};

// What a face control asks its widget view to do.
struct EdgeDockFaceAction {
    enum class Kind {
        previousTrack, playPause, nextTrack, join, raiseTarget, lowerTarget, toggleDevice, lockDevice, closeDevice,
        runScene, startTimer, toggleTimer, cancelTimer, stopChime, openLink, revealDownload
    };
    Kind kind { Kind::playPause };
    // Only for startTimer.
    std::int64_t minutes { 0 };

    static EdgeDockFaceAction make(Kind k) { return { k, 0 }; }
    static EdgeDockFaceAction startTimer(std::int64_t m) { return { Kind::startTimer, m }; }

    bool operator==(const EdgeDockFaceAction& o) const {
        return kind == o.kind && (kind != Kind::startTimer || minutes == o.minutes);
    }
};

// The compact face kind of a widget value, with its payload.
struct EdgeDockFace {
    struct Standard {};
    struct Media { bool isPlaying { false }; bool hasTrack { false }; };
    struct Event { std::string weekday; std::string day; bool canJoin { false }; };
    struct Weather { std::optional<std::string> high; std::optional<std::string> low; };
    struct Thermostat { std::optional<std::string> target; std::optional<std::string> mode; std::optional<EdgeDockColor> modeTint; };
    struct Device { std::optional<EdgeDockFaceAction> action; bool isActive { false }; };
    struct Scene {};
    struct Batteries {};
    struct TimerPresets { std::vector<std::int64_t> minutes; };
    struct Countdown { std::string ends; bool isPaused { false }; double progress { 0 }; };
    struct Chime {};
    struct Clip { EdgeDockClipKind kind; };
    struct Download { bool isInProgress { false }; bool isRecent { false }; };

    using Payload = std::variant<Standard, Media, Event, Weather, Thermostat, Device, Scene, Batteries, TimerPresets,
                                 Countdown, Chime, Clip, Download>;
    Payload payload { Standard {} };

    EdgeDockFace() = default;
    template <class T> EdgeDockFace(T p) : payload(std::move(p)) {}
    template <class T> const T* as() const { return std::get_if<T>(&payload); }
    template <class T> bool is() const { return std::holds_alternative<T>(payload); }
};

}

template <> struct std::hash<tarnwick::EdgeDockFaceAction> {
    std::size_t operator()(const tarnwick::EdgeDockFaceAction& a) const noexcept {
        const std::size_t k = std::hash<int>()(int(a.kind));
        return a.kind == tarnwick::EdgeDockFaceAction::Kind::startTimer ? k ^ (std::hash<std::int64_t>()(a.minutes) * 31) : k;
    }
};

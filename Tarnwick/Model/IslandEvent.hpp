#pragma once
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

// A transient island event (sleep, wake, lock, a tile's outcome), shown for `duration` seconds.
struct IslandEvent {
    enum class Tint { neutral, green, amber, blue };
    Uuid id;
    std::string systemImage;
    std::string title;
    std::optional<std::string> detail;
    Tint tint { Tint::neutral };
    double duration { 0 };
    std::optional<double> level;
    std::optional<Date> progressStart;
    std::optional<double> progressEstimate;
    bool operator==(const IslandEvent&) const = default;
};

// The first line of a text, trimmed, cut to 80 characters with "…"; none for an absent or blank text. Events
// show it as their detail.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);

}

/*
 * Reads the stored dock and apps-section lengths from user defaults and brings each into range.
 * Both loads start from the per-orientation keys and then let the edge's own key replace one of
 * the two lengths. A value that is absent, not a number or not finite becomes 360. Nothing here
 * writes to the defaults.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockSizePreferences.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {

// The number under a key; a Boolean, a string or anything else is no number.
std::optional<double> storedDockNumber(const UserDefaults& defaults, const std::string& key) {
    const auto value = defaults.object(key);
    if (!value) return std::nullopt;
    if (const auto* real = value->real()) return *real;
    // A large unsigned integer shares the signed bit field, so it is cast back first; read as
    // signed it would come out negative.
    if (const auto* integer = value->integer())
        return integer->isUnsignedLarge ? double(std::uint64_t(integer->bits)) : double(integer->bits);
    return std::nullopt;
}

double storedDockLength(std::optional<double> value, double lower) {
    // The fallback is chosen before clamping, so infinity gives 360, not 1440. With a lower bound
    // of 180, 100 becomes 180 and 2000 becomes 1440.
    const double length = value && std::isfinite(*value) ? *value : 360;
    return std::clamp(length, lower, 1440.0);
}

}

EdgeAppDockSizePreferences EdgeAppDockSizePreferences::load(const UserDefaults& defaults,
                                                            const std::optional<std::string>& edge) {
    EdgeAppDockSizePreferences preferences;
    preferences.horizontal = storedDockLength(storedDockNumber(defaults, legacyHorizontalKey), 180);
    preferences.vertical = storedDockLength(storedDockNumber(defaults, legacyVerticalKey), 180);
    if (!edge) return preferences;
    // The orientation argument has no effect once an edge is given. "bottom" replaces the
    // horizontal length and any other edge the vertical one; without a number under this key the
    // earlier length stays.
    if (const auto own = storedDockNumber(defaults, lengthKey(false, edge)))
        (*edge == "bottom" ? preferences.horizontal : preferences.vertical) = storedDockLength(own, 180);
    return preferences;
}

std::string EdgeAppDockSizePreferences::lengthKey(bool isVertical, const std::optional<std::string>& edge) {
    if (edge) return "tarnwick.edgeAppDock." + *edge + ".length.v2";
    return isVertical ? legacyVerticalKey : legacyHorizontalKey;
}

bool EdgeAppDockSizePreferences::hasStoredLength(bool isVertical, const UserDefaults& defaults,
                                                 const std::optional<std::string>& edge) {
    // Only the presence of a number counts, so one outside the range is still a stored length.
    // Without an edge both lookups read the same key.
    return storedDockNumber(defaults, lengthKey(isVertical, edge)).has_value()
        || storedDockNumber(defaults, lengthKey(isVertical, std::nullopt)).has_value();
}

double EdgeAppDockSizePreferences::clampedLength(double length, double maximum) {
    const double upper = std::isfinite(maximum) ? std::max(std::min(maximum, 1440.0), 1.0) : 1440.0;
    // The lower bound gives way to a small maximum: with a maximum of 120 both bounds are 120 and
    // every length becomes 120. The upper bound is never below 1.
    const double lower = std::min(upper, 180.0);
    const double value = std::isfinite(length) ? length : 360;
    return std::min(std::max(value, lower), upper);
}

EdgeDockSplitPreferences EdgeDockSplitPreferences::load(const UserDefaults& defaults, const std::optional<std::string>& edge) {
    EdgeDockSplitPreferences preferences;
    // The floor here is 360, not the 180 of the dock lengths, so a stored 200 loads as 360.
    preferences.horizontal = storedDockLength(storedDockNumber(defaults, "tarnwick.edgeAppDock.appWidth.v1"), 360);
    preferences.vertical = storedDockLength(storedDockNumber(defaults, "tarnwick.edgeAppDock.appHeight.v1"), 360);
    if (!edge) return preferences;
    if (const auto own = storedDockNumber(defaults, "tarnwick.edgeAppDock." + *edge + ".appLength.v2"))
        (*edge == "bottom" ? preferences.horizontal : preferences.vertical) = storedDockLength(own, 360);
    return preferences;
}

}

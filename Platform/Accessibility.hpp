#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {

// One element of another application's accessibility tree: an application, a menu bar, an item. Only the
// Accessibility service that handed it out reads it.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
};

using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

// The codes a read answers instead of a value.
namespace AccessibilityError {
inline constexpr std::int32_t failure = -25200;
inline constexpr std::int32_t illegalArgument = -25201;
inline constexpr std::int32_t invalidElement = -25202;
inline constexpr std::int32_t cannotComplete = -25204;  // the application did not answer in time
inline constexpr std::int32_t attributeUnsupported = -25205;
inline constexpr std::int32_t actionUnsupported = -25206;
inline constexpr std::int32_t notImplemented = -25208;
inline constexpr std::int32_t apiDisabled = -25211;
inline constexpr std::int32_t noValue = -25212;
}

// What one attribute read answered: a value, or nothing with the read's error code (none when the read
// could not be made at all).
struct AccessibilityValue {
    std::variant<std::monostate, std::string, AccessibilityElementRef, std::vector<AccessibilityElementRef>, Point, Size,
                 bool, double>
        value;
    std::optional<std::int32_t> error;

    static AccessibilityValue failed(std::int32_t code) { return { std::monostate {}, code }; }

    bool isNothing() const { return std::holds_alternative<std::monostate>(value); }
    std::optional<bool> boolean() const {
        const auto* b = std::get_if<bool>(&value);
        return b ? std::optional<bool>(*b) : std::nullopt;
    }
    std::optional<double> number() const {
        const auto* d = std::get_if<double>(&value);
        return d ? std::optional<double>(*d) : std::nullopt;
    }
    const std::string* text() const { return std::get_if<std::string>(&value); }
    AccessibilityElementRef element() const {
        const auto* e = std::get_if<AccessibilityElementRef>(&value);
        return e ? *e : nullptr;
    }
    const std::vector<AccessibilityElementRef>* elements() const {
        return std::get_if<std::vector<AccessibilityElementRef>>(&value);
    }
    std::optional<Point> point() const {
        const auto* p = std::get_if<Point>(&value);
        return p ? std::optional<Point>(*p) : std::nullopt;
    }
    std::optional<Size> size() const {
        const auto* s = std::get_if<Size>(&value);
        return s ? std::optional<Size>(*s) : std::nullopt;
    }
};

// Reading what other applications show through accessibility. Every call may run on any thread and may
// block on the other application for up to the element's messaging timeout. Whether this application is
// trusted to read is Permissions::isProcessTrusted.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The application's element; none where the platform cannot make one.
    virtual AccessibilityElementRef applicationElement(std::int32_t processIdentifier) = 0;
    // How long reads of this element wait for its application.
    virtual void setMessagingTimeout(const AccessibilityElementRef& element, double seconds) = 0;
    virtual AccessibilityValue attributeValue(const AccessibilityElementRef& element, const std::string& attribute) = 0;
    // Absent when the names cannot be read.
    virtual std::optional<std::vector<std::string>> attributeNames(const AccessibilityElementRef& element) = 0;

    // Acting on windows and menus. Each answers 0 or the error code; a platform without them fails.
    // The number of values of an array attribute (a number value), or the error.
    virtual AccessibilityValue attributeValueCount(const AccessibilityElementRef&, const std::string&) {
        return AccessibilityValue::failed(AccessibilityError::failure);
    }
    // Up to `maximum` values of an array attribute from `index` on (an element list), or the error.
    virtual AccessibilityValue attributeValues(const AccessibilityElementRef&, const std::string&, long, long) {
        return AccessibilityValue::failed(AccessibilityError::failure);
    }
    virtual std::int32_t setAttributeValue(const AccessibilityElementRef&, const std::string&, const AccessibilityValue&) {
        return AccessibilityError::failure;
    }
    virtual std::int32_t performAction(const AccessibilityElementRef&, const std::string&) { return AccessibilityError::failure; }
    // Absent when the names cannot be read.
    virtual std::optional<std::vector<std::string>> actionNames(const AccessibilityElementRef&) { return std::nullopt; }
    // Whether two elements stand for the same thing in the other application.
    virtual bool isEqual(const AccessibilityElementRef& a, const AccessibilityElementRef& b) { return a == b; }
    // The window server's number of a window element (a number value) or the error; absent where the
    // platform has no such accessor.
    virtual std::optional<AccessibilityValue> windowNumber(const AccessibilityElementRef&) { return std::nullopt; }
    // The element at a screen point (global coordinates, top-left origin), as the system-wide element's hit
    // test answers it; none where nothing answers.
    virtual AccessibilityElementRef elementAtPosition(Point) { return nullptr; }
    // The process that owns the element; none when it cannot be told.
    virtual std::optional<std::int32_t> processIdentifier(const AccessibilityElementRef&) { return std::nullopt; }
};

}

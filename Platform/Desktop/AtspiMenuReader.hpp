#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Accessibility.hpp"

namespace tarnwick::platform::desktop {

// The menus that applications publish on the accessibility bus, read as menu bar, menu bar items, menus and
// menu items. An application's accessible is the registry's child whose connection belongs to its process;
// one that publishes nothing has no menu bar. Every call blocks the calling thread (a reading thread, never
// the main one) for at most the element's messaging timeout per message.
class AtspiMenuReader {
public:
    // `busAddress` tells the accessibility bus's address, none when there is no such bus; by default the
    // session bus's org.a11y.Bus is asked.
    explicit AtspiMenuReader(std::function<std::optional<std::string>()> busAddress = {});
    ~AtspiMenuReader();
    AtspiMenuReader(const AtspiMenuReader&) = delete;
    AtspiMenuReader& operator=(const AtspiMenuReader&) = delete;

    static bool owns(const AccessibilityElementRef& element);

    // The menu bar of the process's windows, the active window's first; the error when there is none.
    AccessibilityValue menuBar(std::int32_t processIdentifier, double timeoutSeconds);

    void setMessagingTimeout(const AccessibilityElementRef& element, double seconds);
    AccessibilityValue attributeValue(const AccessibilityElementRef& element, const std::string& attribute);
    std::optional<std::vector<std::string>> attributeNames(const AccessibilityElementRef& element);
    AccessibilityValue attributeValueCount(const AccessibilityElementRef& element, const std::string& attribute);
    AccessibilityValue attributeValues(const AccessibilityElementRef& element, const std::string& attribute, long index, long maximum);
    std::int32_t performAction(const AccessibilityElementRef& element, const std::string& action);
    std::optional<std::vector<std::string>> actionNames(const AccessibilityElementRef& element);
    bool isEqual(const AccessibilityElementRef& a, const AccessibilityElementRef& b) const;
    std::optional<std::int32_t> processIdentifier(const AccessibilityElementRef& element) const;

    // The role a menu element answers for an accessible of `role` whose parent has `parentRole`.
    static std::string menuRole(unsigned role, std::optional<unsigned> parentRole);

private:
    struct Bus;
    std::function<std::optional<std::string>()> m_busAddress;
    std::mutex m_lock;  // the connection and the process table
    std::unique_ptr<Bus> m_bus;
    std::map<std::string, std::uint32_t> m_processOfConnection;  // unique names are never reused
};

}

#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Accessibility.hpp"

namespace tarnwick::platform::desktop {

// Other applications' windows as the window manager lists them (EWMH): an application's windows are the
// managed clients whose _NET_WM_PID is its process. A window reads its title, frame (the window manager's
// frame included, global top-left points), minimised state (hidden) and kind (a normal window, a dialog, or
// a kind of its own); raising and un-minimising ask the window manager to activate it, as a pager does, and
// its close button asks it to close. Menus are not read here: no application has a menu bar. Reads use an
// X connection of their own, opened on first use by whichever reading thread comes first.
class DesktopAccessibility final : public Accessibility {
public:
    // `displayName` empty: the one in DISPLAY.
    explicit DesktopAccessibility(std::string displayName = {});
    ~DesktopAccessibility() override;

    AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override;
    void setMessagingTimeout(const AccessibilityElementRef& element, double seconds) override;
    AccessibilityValue attributeValue(const AccessibilityElementRef& element, const std::string& attribute) override;
    std::optional<std::vector<std::string>> attributeNames(const AccessibilityElementRef& element) override;
    AccessibilityValue attributeValueCount(const AccessibilityElementRef& element, const std::string& attribute) override;
    AccessibilityValue attributeValues(const AccessibilityElementRef& element, const std::string& attribute, long index,
                                       long maximum) override;
    std::int32_t setAttributeValue(const AccessibilityElementRef& element, const std::string& attribute,
                                   const AccessibilityValue& value) override;
    std::int32_t performAction(const AccessibilityElementRef& element, const std::string& action) override;
    std::optional<std::vector<std::string>> actionNames(const AccessibilityElementRef& element) override;
    bool isEqual(const AccessibilityElementRef& a, const AccessibilityElementRef& b) override;
    std::optional<AccessibilityValue> windowNumber(const AccessibilityElementRef& element) override;

    struct Connection;

private:
    std::mutex m_lock;  // the connection is used by one reading thread at a time
    std::unique_ptr<Connection> m_connection;
};

}

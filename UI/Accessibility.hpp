#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Signal.hpp"
#include "UI/AccessibilityTraits.hpp"
#include "UI/Geometry.hpp"

namespace tarnwick::ui {

class Root;

// One element of the accessibility tree, as assistive technology sees the laid-out views.
class AccessibilityNode {
public:
    std::string label;
    std::string value;
    std::string hint;
    std::string identifier;
    AccessibilityTraits traits {};
    Rect frame {};
    std::vector<AccessibilityNode> children;

    std::vector<std::string> actionNames() const;
    bool hasDefaultAction() const { return static_cast<bool>(m_defaultAction); }
    bool isAdjustable() const { return static_cast<bool>(m_adjust); }
    // Each runs the action and answers true, or answers false when there is none.
    bool perform(const std::string& actionName) const;
    bool activate() const;
    bool increment() const;
    bool decrement() const;

    // The first node, depth first from this one, whose label or identifier is `text`.
    const AccessibilityNode* find(const std::string& text) const;
    // An indented outline, for reading a tree in a failed test.
    std::string description(int depth = 0) const;

private:
    friend struct AccessibilityBuilder;
    std::vector<std::pair<std::string, std::function<void()>>> m_actions;
    std::function<void()> m_defaultAction;
    std::function<void(AccessibilityAdjustmentDirection)> m_adjust;
};

// The tree of what the root shows now; the top node stands for the whole content and holds the rest.
AccessibilityNode accessibilityTree(const Root& root);

// Announcements for assistive technology: the Desktop bridge and tests listen.
struct AccessibilityNotification {
    static void announce(const std::string& message);
    static const Signal<std::string>& announcements();
};

}

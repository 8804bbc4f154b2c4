#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"

namespace tarnwick {

enum class SettingsSection { behavior, general, shortcuts, communications, displays };

inline const char* settingsSectionTitle(SettingsSection section) {
    switch (section) {
    case SettingsSection::behavior: return "Behavior";
    case SettingsSection::general: return "General";
    case SettingsSection::shortcuts: return "Shortcuts";
    case SettingsSection::communications: return "Integrations";
    case SettingsSection::displays: return "Displays";
    }
    return "";
}

// The sections of the settings tab dock: displays only with more than one screen.
inline std::vector<SettingsSection> visibleSettingsSections(int screenCount) {
    std::vector<SettingsSection> sections { SettingsSection::behavior, SettingsSection::general,
                                            SettingsSection::shortcuts, SettingsSection::communications };
    if (screenCount > 1) sections.push_back(SettingsSection::displays);
    return sections;
}

// The hover state of a navigation dock beside the open island.
class SettingsNavigationDockState : public ObservableObject {
public:
    static constexpr double exitDelay = 0.14;
    SettingsNavigationDockState() = default;
    ~SettingsNavigationDockState() override;
    SettingsNavigationDockState(const SettingsNavigationDockState&) = delete;
    SettingsNavigationDockState& operator=(const SettingsNavigationDockState&) = delete;

    static constexpr double collapsedWidth = 58;
    static constexpr double expandedWidth = 164;
    Published<double> width { this, collapsedWidth };
    Published<bool> isExpanded { this, false };
    // The pending collapse after the pointer left, and the running width animation.
    std::optional<Task<void>> exitTask;
    std::optional<Task<void>> animationTask;
    bool isReordering { false };

    // Drives the width to the expanded or collapsed width; the animation joins with the dock's views.
    void setExpanded(bool expanded, bool immediately);
    // Ends reordering, cancels the tasks and collapses.
    void reset();
    // What the pointer tick saw: hidden resets the dock; hovered (or reordering) expands it; left while
    // expanded, it collapses 0.14 s later unless the pointer comes back.
    void updateHover(bool hovering, bool visible, bool animated);
    // Expands at once and forgets a pending collapse.
    void pointerEntered();

private:
    static Task<void> collapseAfterExit(SettingsNavigationDockState* state, bool animated);
};

// The expanded group of the settings pages, one for the application.
class SettingsSectionDisclosure : public ObservableObject {
public:
    static SettingsSectionDisclosure& shared();
    Published<std::optional<std::string>> expandedTitle { this, std::nullopt };
    void expand(const std::string& title);
    void collapseAll();
};

}

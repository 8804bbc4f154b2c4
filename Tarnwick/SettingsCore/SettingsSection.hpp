#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"

namespace tarnwick {

// The settings sections in their declaration order; the raw value is the stored form of the tab order.
enum class SettingsSection { layout, general, behavior, shortcuts, communications, displays, companion };

template <> struct RawCases<SettingsSection> {
    static constexpr std::string_view typeName = "SettingsSection";
    static constexpr std::array values {
        std::pair { SettingsSection::layout, std::string_view("layout") },
        std::pair { SettingsSection::general, std::string_view("general") },
        std::pair { SettingsSection::behavior, std::string_view("behavior") },
        std::pair { SettingsSection::shortcuts, std::string_view("shortcuts") },
        std::pair { SettingsSection::communications, std::string_view("communications") },
        std::pair { SettingsSection::displays, std::string_view("displays") },
        std::pair { SettingsSection::companion, std::string_view("companion") },
    };
};

// The page heading and the tab's label and tooltip.
inline const char* settingsSectionTitle(SettingsSection section) {
    switch (section) {
    case SettingsSection::layout: return "Layout";
    case SettingsSection::general: return "Appearance";
    case SettingsSection::behavior: return "Behavior";
    case SettingsSection::shortcuts: return "Shortcuts";
    case SettingsSection::communications: return "Integrations";
    case SettingsSection::displays: return "Displays";
    case SettingsSection::companion: return "Companion";
    }
    return "";
}

// The tab's icon, a symbol name.
inline const char* settingsSectionSymbol(SettingsSection section) {
    switch (section) {
    case SettingsSection::layout: return "rectangle.3.group";
    case SettingsSection::general: return "paintpalette";
    case SettingsSection::behavior: return "slider.horizontal.3";
    case SettingsSection::shortcuts: return "keyboard";
    case SettingsSection::communications: return "puzzlepiece.extension";
    case SettingsSection::displays: return "rectangle.on.rectangle";
    case SettingsSection::companion: return "iphone";
    }
    return "gearshape";
}

// What "Reset Tab Order" restores and what the offered tabs are drawn from; layout is never in it.
inline const std::vector<SettingsSection>& defaultSettingsTabOrder() {
    static const std::vector<SettingsSection> order { SettingsSection::behavior,       SettingsSection::general,
                                                      SettingsSection::shortcuts,      SettingsSection::communications,
                                                      SettingsSection::displays,       SettingsSection::companion };
    return order;
}

// The sections the tab dock offers, in default order: never companion, displays only with more than one screen.
inline std::vector<SettingsSection> visibleSettingsSections(int screenCount) {
    std::vector<SettingsSection> sections;
    for (const auto s : defaultSettingsTabOrder()) {
        if (s == SettingsSection::companion) continue;
        if (s == SettingsSection::displays && screenCount <= 1) continue;
        sections.push_back(s);
    }
    return sections;
}

// The width state of a vertical navigation dock: narrow at rest, wide while the pointer is over it.
class SettingsNavigationDockState : public ObservableObject {
public:
    static constexpr double exitDelay = 0.14;
    static constexpr double animationDuration = 0.18;
    static constexpr double animationStep = 0.016;
    static constexpr double collapsedWidth = 58;
    static constexpr double expandedWidth = 164;

    SettingsNavigationDockState() = default;
    ~SettingsNavigationDockState() override;
    SettingsNavigationDockState(const SettingsNavigationDockState&) = delete;
    SettingsNavigationDockState& operator=(const SettingsNavigationDockState&) = delete;

    Published<double> width { this, collapsedWidth };
    Published<bool> isExpanded { this, false };
    // The pending collapse after the pointer left, and the running width animation.
    std::optional<Task<void>> exitTask;
    std::optional<Task<void>> animationTask;
    bool isReordering { false };

    // Drives the width to 164 or 58: at once, or over 0.18 s along an ease-out cubic in 16 ms steps.
    void setExpanded(bool expanded, bool animated);
    // Back to rest at once.
    void reset();
    // Per pointer tick: hidden resets; hovered (or reordering) expands; left while expanded, it collapses
    // 0.14 s later unless the pointer comes back.
    void updateHover(bool hovering, bool visible, bool animated);
    // Expands at once and forgets a pending collapse.
    void pointerEntered();
    // A tab drag began: keeps the dock wide until the drag ends.
    void beginReordering();

private:
    void cancelExit();
    // Tasks hold the state weakly through this flag, which the destructor clears.
    std::shared_ptr<SettingsNavigationDockState*> m_self { std::make_shared<SettingsNavigationDockState*>(this) };
    static Task<void> collapseAfterExit(std::weak_ptr<SettingsNavigationDockState*> state, bool animated);
    static Task<void> animateWidth(std::weak_ptr<SettingsNavigationDockState*> state, double from, double to,
                                   double startTime);
};

// Which titled section of all settings pages is unfolded (one for the process), and the hover rules that
// unfold a section when the pointer rests on its title.
class SettingsSectionDisclosure : public ObservableObject {
public:
    static constexpr double hoverDelay = 0.16;
    static constexpr double changeGuard = 0.3;
    static constexpr double scrollGuard = 0.35;
    static constexpr double pointerGuard = 6;
    static constexpr double animationDuration = 0.22;

    static SettingsSectionDisclosure& shared();
    SettingsSectionDisclosure() = default;
    ~SettingsSectionDisclosure() override;
    SettingsSectionDisclosure(const SettingsSectionDisclosure&) = delete;
    SettingsSectionDisclosure& operator=(const SettingsSectionDisclosure&) = delete;

    Published<std::optional<std::string>> expandedTitle { this, std::nullopt };
    std::optional<std::string> hoveredTitle;
    std::optional<std::string> pendingTitle;
    std::optional<Task<void>> pendingHover;
    std::optional<Point> pointerAtLastChange;
    double lastScrollAt { -1e300 };
    double lastChangeAt { -1e300 };

    bool isCollapsed(const std::string& title) const { return expandedTitle.get() != title; }
    void toggle(const std::string& title);
    void toggleAnimated(const std::string& title);
    void expand(const std::string& title);
    void collapseAll();
    void cancelPendingHover();
    void hoverChanged(const std::string& title, bool isHovering);
    // The scroll-wheel monitor lives only while a settings page shows: the first hover installs it, the
    // pane removes it when it leaves the screen.
    void stopScrollMonitor();
    bool isMonitoringScroll() const { return m_scrollMonitor.isActive(); }

private:
    void recordChange();
    static double now();
    static std::optional<Point> pointer();
    std::shared_ptr<SettingsSectionDisclosure*> m_self { std::make_shared<SettingsSectionDisclosure*>(this) };
    Cancellable m_scrollMonitor;
    static Task<void> openAfterHover(std::weak_ptr<SettingsSectionDisclosure*> self, std::string title);
};

}

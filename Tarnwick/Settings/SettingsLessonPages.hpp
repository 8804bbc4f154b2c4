#pragma once
#include <memory>
#include <string>

#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class EdgeAppDockManager;
class IslandPresentation;
class LockScreenWidgetService;

// The lesson library in the settings pane's place.
struct SettingsLessonLibraryPage {
    std::shared_ptr<IslandPresentation> presentation;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The lesson page of one topic: back to the library, the topic's introduction and its practice button.
struct SettingsLessonPage {
    std::shared_ptr<IslandPresentation> presentation;
    IslandLearningTopic topic { IslandLearningTopic::navigation };
    EdgeAppDockManager* edgeDocks { nullptr };
    LockScreenWidgetService* lockScreenWidgets { nullptr };
    // The notifications and lock-screen lessons are read, not practised.
    static bool hasTryButton(IslandLearningTopic topic) {
        return topic != IslandLearningTopic::notifications && topic != IslandLearningTopic::lockScreen;
    }
    // The edge name the introduction is given: the primary edge of the edge docks.
    static std::string lessonEdgeName(const EdgeAppDockManager& docks);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The switch shown with the lock-screen lesson.
struct LockScreenLessonSwitch {
    LockScreenWidgetService* service { nullptr };
    // The lock-screen widgets can be drawn here. This desktop draws them itself, so they always can.
    bool isAvailable { true };
    static constexpr const char* title = "Show widgets on the lock screen";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "UI/MatchedGeometry.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;
class LockScreenWidgetService;

// The navigation lesson's card: its progress, the current step's symbol, title, instruction and note, and the
// buttons that take a step back, leave, skip the step or finish. It keeps no state: each new lesson value
// redraws it, and the step row is pushed in from the trailing edge. The host decides what the buttons do.
struct IslandNavigationCoach {
    IslandNavigationLesson lesson;
    bool hoverOpens { true };
    bool hasMultiplePages { true };
    bool isPinned { false };
    std::string finishTitle;
    std::optional<std::string> leaveTitle;
    std::string leaveHelp;
    std::function<void()> onBack;
    std::function<void()> onSkip;
    std::function<void()> onFinish;
    std::function<void()> onLater;

    static constexpr const char* skipTitle = "Skip step";
    static constexpr const char* backTitle = "Back";
    static constexpr const char* previousStepLabel = "Previous step";
    static constexpr double height = 204;

    bool isComplete() const { return lesson.isComplete(); }
    // "3 of 15", the current step's number; "Complete" once finished.
    std::string counterText() const;
    std::string titleText() const;
    std::string instruction() const;
    std::string noteText() const;
    std::string stepSymbol() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A feature practice's card: the topic, its tasks ticking off as the island sees them done, with a highlight
// that glides to the next open task, the host's accessory and the start-over and finish buttons.
struct IslandFeaturePracticeCoach {
    IslandFeaturePractice practice;
    std::string finishTitle;
    std::function<void()> onStartOver;
    std::function<void()> onFinish;
    std::optional<ui::View> accessory;
    // Ties the moving highlight to the rows of this card alone.
    ui::State<ui::GeometryNamespace> highlight { ui::GeometryNamespace::make() };

    static constexpr const char* startOverTitle = "Start over";
    static constexpr const char* highlightID = "next";
    // 38 a task (at least one) and 127 for the header, margins and buttons.
    static double height(std::size_t tasks) { return 38.0 * double(std::max<std::size_t>(tasks, 1)) + 127; }

    bool isAllDone() const { return !practice.tasks.empty() && practice.completedCount() == int(practice.tasks.size()); }
    // The first task, in list order, not yet done.
    std::optional<IslandPracticeSignal> nextTask() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The notifications practice's accessory: buttons that send a sample notification, message or call, and the
// bell that opens the notification centre, shown only while the header's readouts leave the notifications
// readout out (it would open the same list). Titled buttons where they fit, else symbols alone.
struct IslandPracticeCommunicationButtons {
    std::shared_ptr<IslandPresentation> presentation;

    static constexpr const char* bellLabel = "Notifications";
    static constexpr const char* bellHelp = "See your notifications";
    bool showsBell() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The lock screen practice's accessory: the switch of the lock screen widgets.
struct IslandPracticeLockScreenSwitch {
    LockScreenWidgetService* service { nullptr };

    static constexpr const char* title = "Show on lock screen";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

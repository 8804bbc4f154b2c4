#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;

// The navigation lesson's card: its progress and the button that skips the current step, or finishes the
// lesson once every step has an outcome. The host decides what the buttons do.
struct IslandNavigationCoach {
    IslandNavigationLesson lesson;
    std::string finishTitle;
    std::function<void()> onSkip;
    std::function<void()> onFinish;

    static constexpr const char* skipTitle = "Skip step";
    bool isComplete() const { return lesson.position() >= IslandNavigationLesson::stepCount; }
    // "3 of 15", the current step's number; "Complete" once finished.
    std::string counterText() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A feature practice's card: how many of its tasks are done, the host's accessory and the finish button.
struct IslandFeaturePracticeCoach {
    IslandFeaturePractice practice;
    std::string finishTitle;
    std::function<void()> onFinish;
    std::optional<ui::View> accessory;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The notifications practice's accessory: the bell that opens the notification centre, shown only while
// the header's readouts leave the notifications readout out (it would open the same list).
struct IslandPracticeCommunicationButtons {
    std::shared_ptr<IslandPresentation> presentation;

    static constexpr const char* bellLabel = "Notifications";
    static constexpr const char* bellHelp = "See your notifications";
    bool showsBell() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

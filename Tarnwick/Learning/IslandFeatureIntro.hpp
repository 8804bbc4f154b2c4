#pragma once
#include <functional>
#include <set>
#include <string>

#include "Tarnwick/Learning/IslandLearningLibrary.hpp"
#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The introduction of one lesson topic. It draws nothing yet; the lessons' own views fill it.
struct IslandFeatureIntro {
    using SampleKind = IslandPresentation::PracticeCardKind;
    IslandLearningTopic topic { IslandLearningTopic::navigation };
    // The edge dock's screen edge: "left", "right" or "bottom".
    std::string edgeName { "left" };
    // Puts a sample card on the island; shown for the notifications topic when present.
    std::function<void(SampleKind)> sendSample {};
    ui::View accessory {};
    ui::View body(const ui::Environment&) const { return accessory; }
    TARNWICK_VIEW_MODIFIERS
};

// The practice button: `againTitle` once the topic was practised.
struct IslandLessonTryButton {
    bool isPracticed { false };
    std::string title;
    std::string againTitle;
    std::function<void()> action;
    const std::string& shownTitle() const { return isPracticed ? againTitle : title; }
    ui::View body(const ui::Environment&) const;
    TARNWICK_VIEW_MODIFIERS
};

}

#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Learning/IslandLearningLibrary.hpp"
#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The page that presents one lesson topic: its heading, its hero, for notifications the sample buttons, up to
// three points and the caller's accessory. It holds no state.
struct IslandFeatureIntro {
    using SampleKind = IslandViewModel::CommunicationPreviewKind;
    struct Point {
        std::string symbol;
        std::string title;
        std::string text;
        bool operator==(const Point&) const = default;
    };
    struct Heading {
        std::string title;
        std::string subtitle;
        bool operator==(const Heading&) const = default;
    };

    IslandLearningTopic topic { IslandLearningTopic::navigation };
    // The edge dock's screen edge ("left", "right" or "bottom"), put verbatim into the third apps point.
    std::string edgeName { "left" };
    // Puts a sample card on the island; shown for the notifications topic when present.
    std::function<void(SampleKind)> sendSample {};
    ui::View accessory {};

    static Heading heading(IslandLearningTopic topic);
    // Three points, or none for navigation.
    static std::vector<Point> points(IslandLearningTopic topic, const std::string& edgeName);
    std::vector<Point> points() const { return points(topic, edgeName); }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// What a sample button's kind stages on the island: both call kinds stage the practice call.
IslandPresentation::PracticeCardKind practiceCardKind(IslandViewModel::CommunicationPreviewKind kind);

// Three buttons that each send one sample: a notification, a message and a call (never FaceTime).
struct IslandNotificationSampleButtons {
    std::function<void(IslandViewModel::CommunicationPreviewKind)> send;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The practice button: `title` in the gradient style, or once practised `againTitle` with a
// counterclockwise arrow in the secondary style; either runs `action`.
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

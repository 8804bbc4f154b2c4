/*
 * Holds the state of a practice lesson as one optional snapshot of the layout, whose presence
 * alone tells that practice is on.
 */
#pragma once
#include <optional>
#include <vector>

#include "Foundation/Published.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// While a lesson lets the user practise with sample content, the user's own layout waits here.
struct IslandPracticeSession {
    IslandLearningTopic topic { IslandLearningTopic::navigation };
    GlanceLayout glanceLayout;
    bool glanceWidgetsStacked { true };
    IslandPageLibrary pageLibrary;
    std::vector<Tile> actionDockTiles;
    std::vector<Tile> recentAppTiles;
    // Compares every field, so two sessions on the same topic still differ when a single saved
    // tile does.
    bool operator==(const IslandPracticeSession&) const = default;
};

struct IslandViewModelPractice : IslandViewModelArea {
    using PracticeSession = IslandPracticeSession;

    explicit IslandViewModelPractice(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::optional<PracticeSession>> practice { m_model, std::nullopt };
    // Asks the optional itself, so there is no separate flag that could disagree with it.
    bool isPracticing() const { return practice.get().has_value(); }
};

}

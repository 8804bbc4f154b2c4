/*
 * Tracks setup, the library and the lesson as separate published values, so the types alone do not
 * stop two of them from being set at once. The plain members remember how the lesson began and
 * what to put back when it ends.
 */
#pragma once
#include <optional>
#include <set>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"

namespace tarnwick {

// The first-run setup, the learning library and the navigation lesson.
struct IslandPresentationLearning : IslandPresentationArea {
    explicit IslandPresentationLearning(ObservableObject* owner) : IslandPresentationArea(owner) {}

    Published<std::optional<IslandSetupStep>> setupStep { m_owner, std::nullopt };
    Published<bool> learningLibraryPresented { m_owner, false };
    Published<std::optional<IslandNavigationLesson>> navigationLesson { m_owner, std::nullopt };
    // A set, so trying the same topic again leaves it unchanged.
    Published<std::set<IslandLearningTopic>> triedTopics { m_owner, {} };
    Published<std::set<IslandLearningTopic>> practicedTopics { m_owner, {} };
    bool lessonStartedInSetup { false };
    // Has three states: null means nothing was saved, while a saved false means the island was
    // unpinned. Testing the optional as a condition tells only whether a value was saved, so read
    // the value itself before restoring the pin.
    std::optional<bool> lessonOriginalPin;
    std::optional<IslandExpandedPage> lessonOriginalPage;
    // The lesson itself is arranging the island; its own changes are no events.
    bool isArrangingNavigationStep { false };
    Published<std::optional<IslandLearningTopic>> learningIntroTopic { m_owner, std::nullopt };
    Published<bool> setupMovedForward { m_owner, true };
    std::vector<Cancellable> navigationPracticeCancellables;
};

}

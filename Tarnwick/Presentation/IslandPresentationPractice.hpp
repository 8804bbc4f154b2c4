/*
 * Holds the running practice and the sample objects that stand in for the user's own files and
 * vault while they are set. Lessons use the same two pointers, so ending either kind of session
 * has to clear them.
 */
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"

namespace tarnwick {

// A running feature practice, and the sample Files folder and vault a lesson or practice uses.
struct IslandPresentationPractice : IslandPresentationArea {
    explicit IslandPresentationPractice(ObservableObject* owner) : IslandPresentationArea(owner) {}

    Published<std::optional<IslandFeaturePractice>> featurePractice { m_owner, std::nullopt };
    // Shared ownership: resetting this member destroys the sandbox only once no other holder is
    // left.
    Published<std::shared_ptr<FilesPracticeSandbox>> practiceFiles { m_owner, nullptr };
    Published<std::shared_ptr<PasswordVault>> practiceVault { m_owner, nullptr };
    Published<bool> isPracticeCardOnStage { m_owner, false };
    Cancellable practiceCardStageCancellable;
    bool featurePracticeStartedInSetup { false };
    // Declared last and so destroyed first, before the sandbox and vault above.
    std::vector<Cancellable> featurePracticeCancellables;
};

}

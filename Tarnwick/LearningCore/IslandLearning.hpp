#pragma once
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"

namespace tarnwick {

class UserDefaults;

// What the island reports while a feature practice runs.
enum class IslandPracticeSignal {
    fileSelected, filePreviewed, fileRenamed, vaultUnlocked, loginOpened, passwordCopied, recentAppsShown,
    windowShelfOpened, windowAppSwitched, windowChosen, windowClosed, recentAppOpened, recentAppActionsShown,
    edgeDockShown, widgetsArranging, widgetResized, widgetMoved, widgetsDone, notificationOpened, messageReplied,
    callEnded, notificationHistoryOpened, lockPreviewShown, lockWidgetsSwitched
};

struct IslandPracticeTask {
    IslandPracticeSignal id;
    std::string text;
    bool operator==(const IslandPracticeTask&) const = default;
};

// A running feature practice: its tasks and the signals seen so far.
struct IslandFeaturePractice {
    IslandLearningTopic topic { IslandLearningTopic::widgets };
    std::vector<IslandPracticeTask> tasks;
    std::set<IslandPracticeSignal> done;

    static std::vector<IslandPracticeTask> defaultTasks(IslandLearningTopic topic, const std::string& edgeName,
                                                        bool hoverOpens, bool bellInHeader);
    int completedCount() const;
    // True when the signal newly completed one of the tasks.
    bool record(IslandPracticeSignal signal);

    bool operator==(const IslandFeaturePractice&) const = default;
};

// The navigation lesson: fifteen steps, each finished by one interaction the island reports.
struct IslandNavigationLesson {
    enum class Outcome { completed, shown, skipped };
    static constexpr int stepCount = 15;

    struct Event {
        enum class Kind {
            pinChanged, pageEditingChanged, actionEditingChanged, pagesRevealed, pageSelected, pageChanged,
            actionsRevealed, filesOpened, returnedToPage, settingsOpened, pointerLeft, collapsed, expanded,
            pageMoved, actionMoved
        };
        Kind kind;
        bool value { false };
        bool operator==(const Event&) const = default;
    };

    std::vector<Outcome> outcomes;
    bool observedPinOn { false };
    bool observedCollapse { false };
    bool observedMove { false };
    bool assistedCurrentStep { false };

    int position() const { return int(outcomes.size()); }
    int completedOutcomes() const;
    void record(const Event& event);
    // Appends `skipped` while a step remains.
    void skip();

    bool operator==(const IslandNavigationLesson&) const = default;

private:
    void advance();
    void clearFlags();
};

// The sample logins a lesson's practice vault is made with.
std::vector<PasswordVault::PracticeItem> practiceVaultSampleLogins();

// The practised topics under "tarnwick.learning.practiced.v1".
inline constexpr const char* practicedTopicsKey = "tarnwick.learning.practiced.v1";
std::set<IslandLearningTopic> loadPracticedTopics(const UserDefaults& defaults);
// Adds the topic, stores the set sorted by raw value and returns it.
std::set<IslandLearningTopic> markTopicPracticed(IslandLearningTopic topic, UserDefaults& defaults);

}

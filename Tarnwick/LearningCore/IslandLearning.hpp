#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"

namespace tarnwick {

class UserDefaults;

// A topic's stored name, and the topic of a stored name (exact names only).
const char* rawValue(IslandLearningTopic topic);
std::optional<IslandLearningTopic> learningTopic(const std::string& raw);
// What the library and the practice coach show of a topic.
const char* title(IslandLearningTopic topic);
const char* summary(IslandLearningTopic topic);
const char* symbol(IslandLearningTopic topic);
// Every topic in declaration order.
inline constexpr IslandLearningTopic allLearningTopics[] = {
    IslandLearningTopic::navigation, IslandLearningTopic::widgets, IslandLearningTopic::notifications,
    IslandLearningTopic::files, IslandLearningTopic::passwords, IslandLearningTopic::apps, IslandLearningTopic::lockScreen,
};

// What the island reports while a feature practice runs.
enum class IslandPracticeSignal {
    fileSelected, filePreviewed, fileRenamed, vaultUnlocked, loginOpened, passwordCopied, recentAppsShown,
    windowShelfOpened, windowAppSwitched, windowChosen, windowClosed, recentAppOpened, recentAppActionsShown,
    edgeDockShown, widgetsArranging, widgetResized, widgetMoved, widgetsDone, notificationOpened, messageReplied,
    callEnded, notificationHistoryOpened, lockPreviewShown, lockWidgetsSwitched
};

const char* rawValue(IslandPracticeSignal signal);
std::optional<IslandPracticeSignal> practiceSignal(const std::string& raw);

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

    // The steps in lesson order: the step at position n is step n.
    enum class Step {
        revealPages, selectPage, changePage, arrangePages, movePage, revealActions, arrangeActions, moveAction,
        openFiles, returnHome, openSettings, returnFromSettings, pin, unpin, closeAndReopen
    };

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
    bool isComplete() const { return position() >= stepCount; }
    // None once complete.
    std::optional<Step> currentStep() const;
    int completedOutcomes() const;
    void record(const Event& event);
    // Appends `skipped` while a step remains.
    void skip();
    // Takes back the last outcome, so its step is current again; nothing without one.
    void stepBack();

    bool operator==(const IslandNavigationLesson&) const = default;

private:
    void advance();
    void clearFlags();
};

// A step's id ("revealPages", ...) and the navigation coach's words and symbol for it.
const char* rawValue(IslandNavigationLesson::Step step);
const char* title(IslandNavigationLesson::Step step);
const char* note(IslandNavigationLesson::Step step);
const char* symbol(IslandNavigationLesson::Step step);
// `hoverOpens`: hovering the notch opens the island; `hasMultiplePages`: two or more pages; `isPinned`: now.
std::string instruction(IslandNavigationLesson::Step step, bool hoverOpens, bool hasMultiplePages, bool isPinned);

// The sample logins a lesson's practice vault is made with.
std::vector<PasswordVault::PracticeItem> practiceVaultSampleLogins();

// The practised topics under "tarnwick.learning.practiced.v1".
inline constexpr const char* practicedTopicsKey = "tarnwick.learning.practiced.v1";
std::set<IslandLearningTopic> loadPracticedTopics(const UserDefaults& defaults);
// Adds the topic, stores the set sorted by raw value and returns it.
std::set<IslandLearningTopic> markTopicPracticed(IslandLearningTopic topic, UserDefaults& defaults);

}

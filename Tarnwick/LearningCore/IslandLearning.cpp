#include "Tarnwick/LearningCore/IslandLearning.hpp"

#include <algorithm>
#include <optional>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Lessons/PracticeContent.hpp"

namespace tarnwick {

namespace {

using PS = IslandPracticeSignal;
using Kind = IslandNavigationLesson::Event::Kind;

constexpr std::pair<IslandLearningTopic, const char*> topicNames[] = {
    { IslandLearningTopic::navigation, "navigation" }, { IslandLearningTopic::widgets, "widgets" },
    { IslandLearningTopic::notifications, "notifications" }, { IslandLearningTopic::files, "files" },
    { IslandLearningTopic::passwords, "passwords" }, { IslandLearningTopic::apps, "apps" },
    { IslandLearningTopic::lockScreen, "lockScreen" },
};

std::optional<IslandLearningTopic> storedTopic(const std::string& raw) {
    if (raw == "windows" || raw == "docks") return IslandLearningTopic::apps;
    for (const auto& [topic, name] : topicNames)
        if (raw == name) return topic;
    return std::nullopt;
}

std::string rawName(IslandLearningTopic topic) {
    for (const auto& [t, name] : topicNames)
        if (t == topic) return name;
    return {};
}

}

std::vector<IslandPracticeTask> IslandFeaturePractice::defaultTasks(IslandLearningTopic topic,
                                                                    const std::string& edgeName, bool hoverOpens,
                                                                    bool bellInHeader) {
    switch (topic) {
    case IslandLearningTopic::navigation: return {};
    case IslandLearningTopic::widgets:
        return { { PS::widgetsArranging, "Press and hold a widget to start arranging." },
                 { PS::widgetResized, "Choose a new size for a widget." },
                 { PS::widgetMoved, "Drag a widget to a new spot." },
                 { PS::widgetsDone, "Choose Done to finish arranging." } };
    case IslandLearningTopic::notifications:
        return { { PS::notificationOpened, "Choose Notification, then click the card." },
                 { PS::messageReplied, hoverOpens ? "Choose Message, point at it, and reply."
                                                      : "Choose Message, click it, and reply." },
                 { PS::callEnded, "Choose Call, answer it, then hang up." },
                 { PS::notificationHistoryOpened, bellInHeader ? "Click the bell up top to see them again."
                                                                   : "Click the bell below to see them again." } };
    case IslandLearningTopic::files:
        return { { PS::fileSelected, "Click a file to select it." },
                 { PS::filePreviewed, "Press Space, or choose Preview below, to look inside it." },
                 { PS::fileRenamed, "Select a file and press Return to rename it." } };
    case IslandLearningTopic::passwords:
        return { { PS::vaultUnlocked, "Unlock the sample vault." },
                 { PS::loginOpened, "Open a login to see its details." },
                 { PS::passwordCopied, "Copy a password or a username." } };
    case IslandLearningTopic::apps:
        return { { PS::recentAppsShown, "Hover the bar below the island to see your recent apps." },
                 { PS::windowShelfOpened, "Click a recent app's number to see its windows." },
                 { PS::windowChosen, "Click a window to bring it forward." },
                 { PS::recentAppActionsShown, "Right-click a recent app to see what it can do." },
                 { PS::edgeDockShown, "Move your pointer to the " + edgeName + " edge of the screen." } };
    case IslandLearningTopic::lockScreen:
        return { { PS::lockPreviewShown, "Find the preview near the bottom of your screen." },
                 { PS::lockWidgetsSwitched, "Turn lock screen widgets on or off below." } };
    }
    return {};
}

int IslandFeaturePractice::completedCount() const {
    return int(std::count_if(tasks.begin(), tasks.end(), [&](const auto& t) { return done.contains(t.id); }));
}

bool IslandFeaturePractice::record(IslandPracticeSignal signal) {
    const bool isTask = std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.id == signal; });
    return isTask && done.insert(signal).second;
}

int IslandNavigationLesson::completedOutcomes() const {
    return int(std::count(outcomes.begin(), outcomes.end(), Outcome::completed));
}

void IslandNavigationLesson::clearFlags() {
    observedPinOn = observedCollapse = observedMove = assistedCurrentStep = false;
}

void IslandNavigationLesson::advance() {
    outcomes.push_back(assistedCurrentStep ? Outcome::shown : Outcome::completed);
    clearFlags();
}

void IslandNavigationLesson::skip() {
    if (position() >= stepCount) return;
    outcomes.push_back(Outcome::skipped);
    clearFlags();
}

void IslandNavigationLesson::record(const Event& e) {
    const auto is = [&](Kind k) { return e.kind == k; };
    switch (position()) {
    case 0: if (is(Kind::pagesRevealed)) advance(); break;
    case 1: if (is(Kind::pageSelected)) advance(); break;
    case 2: if (is(Kind::pageChanged)) advance(); break;
    case 3: if (is(Kind::pageEditingChanged) && e.value) advance(); break;
    case 4:
        if (is(Kind::pageMoved)) observedMove = true;
        else if (is(Kind::pageEditingChanged) && !e.value && observedMove) advance();
        break;
    case 5: if (is(Kind::actionsRevealed)) advance(); break;
    case 6: if (is(Kind::actionEditingChanged) && e.value) advance(); break;
    case 7:
        if (is(Kind::actionMoved)) observedMove = true;
        else if (is(Kind::actionEditingChanged) && !e.value && observedMove) advance();
        break;
    case 8: if (is(Kind::filesOpened)) advance(); break;
    case 9: if (is(Kind::returnedToPage)) advance(); break;
    case 10: if (is(Kind::settingsOpened)) advance(); break;
    case 11: if (is(Kind::returnedToPage)) advance(); break;
    case 12:
        if (is(Kind::pinChanged)) observedPinOn = e.value;
        else if (is(Kind::pointerLeft) && observedPinOn) advance();
        break;
    case 13: if (is(Kind::pinChanged) && !e.value) advance(); break;
    case 14:
        if (is(Kind::collapsed)) observedCollapse = true;
        else if (is(Kind::expanded) && observedCollapse) advance();
        break;
    default: break;
    }
}

std::vector<PasswordVault::PracticeItem> practiceVaultSampleLogins() {
    std::vector<PasswordVault::PracticeItem> logins;
    for (const auto& item : practiceVaultLogins())
        logins.push_back({ item.title, item.username.value_or(""), item.password.value_or("") });
    return logins;
}

std::set<IslandLearningTopic> loadPracticedTopics(const UserDefaults& defaults) {
    std::set<IslandLearningTopic> topics;
    for (const auto& raw : defaults.stringArray(practicedTopicsKey).value_or(std::vector<std::string> {}))
        if (auto topic = storedTopic(raw)) topics.insert(*topic);
    return topics;
}

std::set<IslandLearningTopic> markTopicPracticed(IslandLearningTopic topic, UserDefaults& defaults) {
    auto topics = loadPracticedTopics(defaults);
    topics.insert(topic);
    std::vector<std::string> names;
    for (auto t : topics) names.push_back(rawName(t));
    std::sort(names.begin(), names.end());
    PlistValue::Array stored(names.begin(), names.end());
    defaults.set(practicedTopicsKey, PlistValue(std::move(stored)));
    return topics;
}

}

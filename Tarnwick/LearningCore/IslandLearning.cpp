/*
 * Holds the wording and the progress rules of the island's practices, apart from their views.
 * Topics, signals and steps are turned into text through constant tables, and topics and signals
 * can be looked up again by raw name. The navigation lesson is a small state machine: events go to
 * the current step, which may note a half-finished action in a flag, and finishing or skipping it
 * appends an outcome that moves the lesson on. A feature practice is looser, a list of tasks
 * ticked off by signals in any order. Practiced topics are kept in the user defaults as a list of
 * raw names.
 */
#include "Tarnwick/LearningCore/IslandLearning.hpp"

#include <algorithm>
#include <optional>

#include "Foundation/Date.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Lessons/PracticeContent.hpp"

namespace tarnwick {

namespace {

using PS = IslandPracticeSignal;
using Kind = IslandNavigationLesson::Event::Kind;
using Step = IslandNavigationLesson::Step;

struct LearningTopicText {
    IslandLearningTopic topic;
    const char* raw;
    const char* title;
    const char* summary;
    const char* symbol;
};

// Rows are found by their topic, not by position, so their order is free except that the first is
// the fallback. The raw names are what gets stored, so renaming one would orphan lists already
// saved.
constexpr LearningTopicText learningTopicTexts[] = {
    { IslandLearningTopic::navigation, "navigation", "Find your way around",
      "Open pages and actions, arrange them, and find your way back.", "cursorarrow.motionlines" },
    { IslandLearningTopic::widgets, "widgets", "Widgets", "Calendar, weather, timers and more on the island's Home page.",
      "square.grid.2x2.fill" },
    { IslandLearningTopic::notifications, "notifications", "Notifications",
      "Notifications, messages and calls arrive at the top of your screen.", "bell.badge.fill" },
    { IslandLearningTopic::files, "files", "Files", "Pin files to the island and look inside with a keystroke.", "folder.fill" },
    { IslandLearningTopic::passwords, "passwords", "Passwords", "Your passwords, behind your login password.", "key.fill" },
    { IslandLearningTopic::apps, "apps", "Apps and windows", "Recent apps under the island, and every app's windows.",
      "macwindow.on.rectangle" },
    { IslandLearningTopic::lockScreen, "lockScreen", "Lock screen", "Music, battery and weather while your computer is locked.",
      "lock.fill" },
};

const LearningTopicText& learningTopicText(IslandLearningTopic topic) {
    for (const auto& t : learningTopicTexts)
        if (t.topic == topic) return t;
    // Reached only by a value with no row. Falling back to the first keeps the returned reference
    // valid.
    return learningTopicTexts[0];
}

// Stored by earlier versions for what is now the apps topic.
std::optional<IslandLearningTopic> storedTopic(const std::string& raw) {
    // Two old names lead to one topic, so a stored list with both yields apps once, since the
    // loader collects into a set.
    if (raw == "windows" || raw == "docks") return IslandLearningTopic::apps;
    return learningTopic(raw);
}

// Indexed by the signal's number, so the order must follow the enum: number 3 is "vaultUnlocked".
// A signal inserted in the enum without its name here would shift all the names after it.
constexpr const char* practiceSignalNames[] = {
    "fileSelected", "filePreviewed", "fileRenamed", "vaultUnlocked", "loginOpened", "passwordCopied", "recentAppsShown",
    "windowShelfOpened", "windowAppSwitched", "windowChosen", "windowClosed", "recentAppOpened", "recentAppActionsShown",
    "edgeDockShown", "widgetsArranging", "widgetResized", "widgetMoved", "widgetsDone", "notificationOpened",
    "messageReplied", "callEnded", "notificationHistoryOpened", "lockPreviewShown", "lockWidgetsSwitched",
};

struct LessonStepText {
    const char* raw;
    const char* title;
    const char* symbol;
    const char* note;
};

// In step order. The instructions, five of which change with the coach's flags, are in `instruction`.
constexpr LessonStepText lessonStepTexts[IslandNavigationLesson::stepCount] = {
    { "revealPages", "Find your pages", "square.grid.2x2", "Pages changes what you see in the main island." },
    { "selectPage", "Choose a page", "square.grid.2x2",
      "Choosing a named page works even when a widget has its own swipeable pages." },
    { "changePage", "Move between pages", "hand.draw", "Widgets can have their own pages. The named Pages picker always works." },
    { "arrangePages", "Rearrange your pages", "arrow.up.arrow.down", "The order here is the order you swipe through." },
    { "movePage", "Move a page", "arrow.up.arrow.down",
      "While rearranging, click a page to rename it or change what it shows. Right-click one to make it the page the island opens on." },
    { "revealActions", "Find your actions", "switch.2", "Actions holds tools such as Files, Passwords, and Windows." },
    { "arrangeActions", "Rearrange your actions", "arrow.up.arrow.down",
      "Actions are shortcuts to the island's tools and your favourite apps." },
    { "moveAction", "Move an action", "arrow.up.arrow.down", "While rearranging, click an action to change what it opens." },
    { "openFiles", "Open Files", "folder", "This is the real Files panel, with sample files in it." },
    { "returnHome", "Find your way back", "house", "Inside a panel, the notch brings you back." },
    { "openSettings", "Open Settings", "gearshape", "On a main page, the same notch opens Settings." },
    { "returnFromSettings", "Return to your island", "arrow.uturn.left",
      "You can come back here whenever you want to change how the island works." },
    { "pin", "Keep the island open", "pin", "Pinning keeps the island open when your pointer leaves it." },
    { "unpin", "Let it close again", "pin.slash", "Unpinning restores the island\u2019s normal closing behavior." },
    { "closeAndReopen", "Close and reopen", "arrow.triangle.2.circlepath",
      "This step completes after the island has closed and opened again." },
};

// The index is not checked, so the step has to be a real one; a complete lesson has no current
// step to pass.
const LessonStepText& lessonStepText(Step step) { return lessonStepTexts[int(step)]; }

}

const char* rawValue(IslandLearningTopic topic) { return learningTopicText(topic).raw; }
const char* title(IslandLearningTopic topic) { return learningTopicText(topic).title; }
const char* summary(IslandLearningTopic topic) { return learningTopicText(topic).summary; }
const char* symbol(IslandLearningTopic topic) { return learningTopicText(topic).symbol; }

// Matches current raw names exactly, including case, and gives nullopt for anything else. Retired
// names are not known here; `storedTopic` handles those for saved lists.
std::optional<IslandLearningTopic> learningTopic(const std::string& raw) {
    for (const auto& t : learningTopicTexts)
        if (raw == t.raw) return t.topic;
    return std::nullopt;
}

const char* rawValue(IslandPracticeSignal signal) { return practiceSignalNames[int(signal)]; }

// The inverse of the lookup by number: the matching name's place in the table becomes the signal.
std::optional<IslandPracticeSignal> practiceSignal(const std::string& raw) {
    for (std::size_t i = 0; i < std::size(practiceSignalNames); ++i)
        if (raw == practiceSignalNames[i]) return IslandPracticeSignal(i);
    return std::nullopt;
}

const char* rawValue(Step step) { return lessonStepText(step).raw; }
const char* title(Step step) { return lessonStepText(step).title; }
const char* note(Step step) { return lessonStepText(step).note; }
const char* symbol(Step step) { return lessonStepText(step).symbol; }

// The flags matter only to some steps: the number of pages to choosing and changing a page, the
// pin to the last three, hovering to the very last. Callers can pass all of them without knowing
// the step.
std::string instruction(Step step, bool hoverOpens, bool hasMultiplePages, bool isPinned) {
    switch (step) {
    case Step::revealPages:
        return "Hover or click the top-left corner to reveal Pages. You can also hover the island\u2019s left edge.";
    case Step::selectPage:
        return hasMultiplePages ? "Choose another page by name in Pages."
                                : "Choose your current page by name in Pages. You can add more pages later.";
    case Step::changePage:
        // With a single page the step has no other page to move to, so the text points to Skip,
        // which moves the lesson on without the event.
        return hasMultiplePages ? "Swipe left or right with two fingers across the island, or choose Next page."
                                : "Your island has one page. Choose Skip to continue; you can add more pages later.";
    case Step::arrangePages: return "In Pages, press and hold a page to start rearranging.";
    case Step::movePage: return "Drag a page to a new spot, then choose Done at the top of the island.";
    case Step::revealActions:
        return "Hover or click the top-right corner to reveal Actions. You can also hover the island\u2019s right edge.";
    case Step::arrangeActions: return "In Actions, press and hold an action to start rearranging.";
    case Step::moveAction: return "Drag an action to a new spot, then choose Done at the bottom of Actions.";
    case Step::openFiles: return "Choose Files from Actions to open its panel.";
    case Step::returnHome: return "Click the notch in the middle of the island to leave Files and return to your page.";
    case Step::openSettings: return "From your page, click the notch in the middle of the island to open Settings.";
    case Step::returnFromSettings: return "Click the notch or \u00d7 beside Settings to return to your page.";
    case Step::pin:
        return isPinned ? "Move your pointer away. The island stays open while pinned."
                        : "Reveal Actions and turn on Pin Island, then move your pointer away.";
    // The step passes on a change to unpinned, not on being unpinned, so someone whose island is
    // already unpinned is told to pin it first.
    case Step::unpin:
        return isPinned ? "Reveal Actions and turn off Pin Island."
                        : "The island is unpinned. Turn Pin Island on in Actions, then turn it off again to try it.";
    case Step::closeAndReopen:
        // A pinned island stays open when the pointer leaves, so turning the pin off has to come
        // first. Unpinned and opened by click, the text reads "Move away to let the island close.
        // Click the notch to open it again."
        if (isPinned)
            return std::string("Turn off Pin Island in Actions, then move away. ")
                + (hoverOpens ? "Hover the notch to reopen it." : "Click the notch to reopen it.");
        return std::string("Move away to let the island close. ")
            + (hoverOpens ? "Hover the notch to open it again." : "Click the notch to open it again.");
    }
    // Satisfies the compiler for a value outside the enum. The switch has no default, so a
    // compiler can warn when a new step lacks a text.
    return {};
}

// The arguments only change wording, never which tasks there are or their signals, so progress
// does not depend on them. The edge name goes into the middle of a sentence and should be a plain
// word: "left" gives "Move your pointer to the left edge of the screen."
std::vector<IslandPracticeTask> IslandFeaturePractice::defaultTasks(IslandLearningTopic topic,
                                                                    const std::string& edgeName, bool hoverOpens,
                                                                    bool bellInHeader) {
    switch (topic) {
    // Navigation has its own step-by-step lesson, so it has no task list.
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
        // Some window signals, such as closing one or switching apps, have no task here, so
        // `record` ignores them.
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

// Counts the tasks that are done instead of the size of `done`, so a signal in the set without a
// task cannot push the count past the number of tasks.
int IslandFeaturePractice::completedCount() const {
    return int(std::count_if(tasks.begin(), tasks.end(), [&](const auto& t) { return done.contains(t.id); }));
}

// Returns true only when a task is newly ticked off. In a passwords practice the first
// vaultUnlocked gives true, a second one false, and fileSelected false as well.
bool IslandFeaturePractice::record(IslandPracticeSignal signal) {
    const bool isTask = std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.id == signal; });
    // The order matters: a signal that is no task stops at the first operand and never gets into
    // `done`.
    return isTask && done.insert(signal).second;
}

// Steps that were skipped or shown are left out, so this can be less than the position.
int IslandNavigationLesson::completedOutcomes() const {
    return int(std::count(outcomes.begin(), outcomes.end(), Outcome::completed));
}

// The flags describe the current step alone. They are cleared at every move, forwards or
// backwards, so that a drag seen in one step cannot finish another.
void IslandNavigationLesson::clearFlags() {
    observedPinOn = observedCollapse = observedMove = assistedCurrentStep = false;
}

// Does not check for a complete lesson itself; `record` calls it only when there is a current
// step.
void IslandNavigationLesson::advance() {
    // Has to read the assistance flag before it is cleared below, or a step done with help would
    // count as completed.
    outcomes.push_back(assistedCurrentStep ? Outcome::shown : Outcome::completed);
    clearFlags();
}

void IslandNavigationLesson::skip() {
    // Without this a skip at the end would add a sixteenth outcome, and the position would run
    // past the last step.
    if (isComplete()) return;
    outcomes.push_back(Outcome::skipped);
    clearFlags();
}

// Also works on a complete lesson, where it reopens the last step. At the first step there is
// nothing to take back, and the flags stay as they are.
void IslandNavigationLesson::stepBack() {
    if (outcomes.empty()) return;
    outcomes.pop_back();
    clearFlags();
}

std::optional<IslandNavigationLesson::Step> IslandNavigationLesson::currentStep() const {
    // Checked before the cast, since the position of a complete lesson, 15, is no step.
    if (isComplete()) return std::nullopt;
    return Step(position());
}

// An event counts only for the step that is current when it arrives, and moves the lesson by one
// step at most. Anything else is dropped and not remembered: opening Files during the first step
// does not tick off the later Files step.
void IslandNavigationLesson::record(const Event& e) {
    const auto step = currentStep();
    if (!step) return;
    const auto is = [&](Kind k) { return e.kind == k; };
    switch (*step) {
    case Step::revealPages: if (is(Kind::pagesRevealed)) advance(); break;
    case Step::selectPage: if (is(Kind::pageSelected)) advance(); break;
    case Step::changePage: if (is(Kind::pageChanged)) advance(); break;
    // The event reports both the start and the end of rearranging; only the start, with `value`
    // true, finishes this step.
    case Step::arrangePages: if (is(Kind::pageEditingChanged) && e.value) advance(); break;
    // Needs two events in order: a page moved, then rearranging ended. Ending without a move
    // leaves the step waiting, and the user can start rearranging again.
    case Step::movePage:
        if (is(Kind::pageMoved)) observedMove = true;
        else if (is(Kind::pageEditingChanged) && !e.value && observedMove) advance();
        break;
    case Step::revealActions: if (is(Kind::actionsRevealed)) advance(); break;
    case Step::arrangeActions: if (is(Kind::actionEditingChanged) && e.value) advance(); break;
    // Follows the same two events as moving a page and shares its flag, which was cleared when
    // that step ended.
    case Step::moveAction:
        if (is(Kind::actionMoved)) observedMove = true;
        else if (is(Kind::actionEditingChanged) && !e.value && observedMove) advance();
        break;
    case Step::openFiles: if (is(Kind::filesOpened)) advance(); break;
    // Both ways back send the same event; the position tells them apart.
    case Step::returnHome:
    case Step::returnFromSettings: if (is(Kind::returnedToPage)) advance(); break;
    case Step::openSettings: if (is(Kind::settingsOpened)) advance(); break;
    case Step::pin:
        // Follows the latest pin state instead of latching it. Pin on, pin off, pointer away does
        // not finish the step; pin on, pointer away does.
        if (is(Kind::pinChanged)) observedPinOn = e.value;
        else if (is(Kind::pointerLeft) && observedPinOn) advance();
        break;
    case Step::unpin: if (is(Kind::pinChanged) && !e.value) advance(); break;
    // The island is open when it is first expanded, so an expansion counts only after a collapse
    // has been seen in this step.
    case Step::closeAndReopen:
        if (is(Kind::collapsed)) observedCollapse = true;
        else if (is(Kind::expanded) && observedCollapse) advance();
        break;
    }
}

// Turns the sample logins into the vault's practice items in the same order; a missing username or
// password becomes an empty string.
std::vector<PasswordVault::PracticeItem> practiceVaultSampleLogins() {
    std::vector<PasswordVault::PracticeItem> logins;
    for (const auto& item : practiceVaultLogins())
        logins.push_back({ item.title, item.username.value_or(""), item.password.value_or("") });
    return logins;
}

// Reads a missing value, or one that is no list, as no topics. Members that are not strings and
// names it does not know are passed over: "files", "docks", 7, "apps" gives files and apps.
std::set<IslandLearningTopic> loadPracticedTopics(const UserDefaults& defaults) {
    std::set<IslandLearningTopic> topics;
    // The names a list holds count even beside members of another type, so rewriting it loses none of them.
    for (const auto& member : defaults.array(practicedTopicsKey).value_or(PlistValue::Array {}))
        if (const auto* raw = member.string())
            if (auto topic = storedTopic(*raw)) topics.insert(*topic);
    return topics;
}

std::set<IslandLearningTopic> markTopicPracticed(IslandLearningTopic topic, UserDefaults& defaults) {
    // A value that is no list is kept aside under a dated key before the list replaces it.
    if (auto stored = defaults.object(practicedTopicsKey); stored && !defaults.array(practicedTopicsKey))
        defaults.set(std::string(practicedTopicsKey) + ".unreadable-" + std::to_string(std::int64_t(Date::now().secondsSince1970)), *stored);
    // Read again from the defaults so that earlier topics are kept. If the stored value was no
    // list, this starts empty and the new list holds just `topic`.
    auto topics = loadPracticedTopics(defaults);
    topics.insert(topic);
    std::vector<std::string> names;
    // Writes current names, so a list that still held "windows" or "docks" is saved with "apps"
    // from here on.
    for (auto t : topics) names.push_back(rawValue(t));
    // Sorted by name, so the stored list depends only on which topics it holds, not on the order
    // of the enum.
    std::sort(names.begin(), names.end());
    PlistValue::Array stored(names.begin(), names.end());
    // Written even when the topic was already there, which is what brings old names up to date.
    // The returned set is the one just stored, so the caller need not load it again.
    defaults.set(practicedTopicsKey, PlistValue(std::move(stored)));
    return topics;
}

}

#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {

namespace {

using Kind = IslandNavigationLesson::Event::Kind;
// Which part of the island each lesson step points at.
constexpr int lessonFocus[IslandNavigationLesson::stepCount] = { 1, 1, 0, 1, 1, 2, 2, 2, 4, 3, 3, 3, 5, 5, 0 };

void storeResumeStep(IslandSetupStep step) {
    auto& defaults = UserDefaults::standard();
    defaults.set(setupKeys::resumeStep, PlistValue(int(step)));
    defaults.removeObject(setupKeys::deferred);
}

// The same members in another order: a move, not an addition or removal.
template <class T> bool isReorder(std::vector<T> before, std::vector<T> after) {
    if (before == after) return false;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    return before == after;
}

}

bool IslandPresentation::isLearningActive() const { return navigationLesson->has_value() || featurePractice->has_value(); }

bool IslandPresentation::isShowingSetupStep() const { return setupStep->has_value() && !isLearningActive(); }

bool IslandPresentation::isShowingLearningLibrary() const {
    return learningLibraryPresented.get() || learningIntroTopic->has_value();
}

double IslandPresentation::learningPanelHeight() const {
    if (navigationLesson.get()) return 230;
    if (const auto& practice = featurePractice.get()) return 38.0 * std::max<int>(int(practice->tasks.size()), 1) + 153;
    return 0;
}

int IslandPresentation::currentNavigationLessonStep() const {
    const auto& lesson = navigationLesson.get();
    if (!lesson || lesson->position() >= IslandNavigationLesson::stepCount) return 0;
    return lessonFocus[lesson->position()];
}

bool IslandPresentation::isNavigationLessonStepHighlighted() const {
    const auto& lesson = navigationLesson.get();
    if (!lesson) return false;
    const int step = lesson->position();
    return step == 0 || step == 1 || (step >= 5 && step <= 13);
}

bool IslandPresentation::isAwaitingRecentAppsPractice() const {
    const auto& practice = featurePractice.get();
    return practice && practice->topic == IslandLearningTopic::apps
        && !practice->done.contains(IslandPracticeSignal::recentAppsShown);
}

void IslandPresentation::recordPracticeSignal(IslandPracticeSignal signal) {
    auto practice = featurePractice.get();
    if (!practice || !practice->record(signal)) return;
    featurePractice = std::move(practice);
}

void IslandPresentation::recordNavigationLessonEvent(LessonEvent event) {
    if (isArrangingNavigationStep || !navigationLesson.get()) return;
    auto lesson = *navigationLesson.get();
    const int before = lesson.position();
    lesson.record(event);
    if (lesson == *navigationLesson.get()) return;
    navigationLesson = lesson;
    if (lesson.position() != before) applyNavigationLessonStep();
    syncPresentationStyle();
}

void IslandPresentation::recordPracticedTopic(IslandLearningTopic topic) {
    if (practicedTopics->contains(topic)) return;
    practicedTopics = markTopicPracticed(topic, UserDefaults::standard());
}

void IslandPresentation::recordReadTopic(std::optional<IslandLearningTopic> topic) {
    if (topic == IslandLearningTopic::notifications || topic == IslandLearningTopic::lockScreen)
        recordPracticedTopic(*topic);
}

void IslandPresentation::putSetupOff() {
    const auto& step = setupStep.get();
    if (!step) return;
    auto& defaults = UserDefaults::standard();
    defaults.set(setupKeys::resumeStep, PlistValue(int(*step)));
    defaults.set(setupKeys::deferred, PlistValue(true));
    setupStep = std::nullopt;
}

void IslandPresentation::goToSetupStep(IslandSetupStep step) {
    const auto& shown = setupStep.get();
    const bool forward = !shown || setupStepNumber(step) >= setupStepNumber(*shown);
    if (setupMovedForward.get() != forward) setupMovedForward = forward;
    ui::withAnimation(ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34), [&] { setupStep = step; });
    storeResumeStep(step);
    recordReadTopic(setupStepTopic(step));
}

void IslandPresentation::startSetup(IslandSetupStep step) {
    endNavigationLesson();
    endFeaturePractice();
    if (!triedTopics->empty()) triedTopics = std::set<IslandLearningTopic> {};
    if (learningLibraryPresented.get()) learningLibraryPresented = false;
    setupStep = step;
    storeResumeStep(step);
    recordReadTopic(setupStepTopic(step));
    openSettings(std::nullopt);
}

void IslandPresentation::finishSetup() {
    endNavigationLesson();
    endFeaturePractice();
    if (learningLibraryPresented.get()) learningLibraryPresented = false;
    if (setupStep.get()) setupStep = std::nullopt;
    auto& defaults = UserDefaults::standard();
    defaults.removeObject(setupKeys::resumeStep);
    defaults.removeObject(setupKeys::deferred);
    defaults.set(setupKeys::completed, PlistValue(true));
    syncPresentationStyle();
}

void IslandPresentation::dismissSetup() {
    putSetupOff();
    if (learningLibraryPresented.get()) learningLibraryPresented = false;
    endNavigationLesson();
    endFeaturePractice();
    faceUnlockSetup.cancel();
    closeFiles();
    closePrimaryDock();
    closeSettings();
    syncPresentationStyle();
}

void IslandPresentation::deferSetup() {
    putSetupOff();
    endNavigationLesson();
    endFeaturePractice();
    learningLibraryPresented = true;
    openSettings(SettingsSection::general);
}

void IslandPresentation::startLearningTopic(IslandLearningTopic topic) {
    if (topic == IslandLearningTopic::navigation) {
        learningLibraryPresented = false;
        learningIntroTopic = std::nullopt;
        startNavigationLesson();
        return;
    }
    learningIntroTopic = topic;
    learningLibraryPresented = false;
    recordReadTopic(topic);
}

bool IslandPresentation::isNavigationLessonFromSetup() const {
    return navigationLesson.get() && lessonStartedInSetup && setupStep.get();
}

void IslandPresentation::startNavigationLesson() {
    endFeaturePractice();
    lessonStartedInSetup = setupStep->has_value();
    lessonOriginalPin = isPinned.get();
    lessonOriginalPage = expandedPage.get();
    learningLibraryPresented = false;
    learningIntroTopic = std::nullopt;
    isPinned = false;
    navigationLesson = IslandNavigationLesson {};
    closeFiles();
    closeSettings();
    closeEditors();
    closePrimaryDock();
    m_model.beginPractice(IslandLearningTopic::navigation);
    expandedPage = ExpandedPage(2);
    preparePracticeFiles(false);
    installPracticeVault();
    EdgeAppDockManager::shared().startPractice(false);
    installLessonSubscriptions();
    activateFromInteraction();
    syncPresentationStyle();
}

void IslandPresentation::installLessonSubscriptions() {
    const auto pageOrder = [](const IslandPageLibrary& library) {
        std::vector<std::int64_t> ids;
        for (const auto& page : library.pages) ids.push_back(page.id);
        return ids;
    };
    const auto tileOrder = [](const std::vector<Tile>& tiles) {
        std::vector<Uuid> ids;
        for (const auto& tile : tiles) ids.push_back(tile.id);
        return ids;
    };
    auto lastPages = std::make_shared<std::vector<std::int64_t>>(pageOrder(m_model.pageLibrary.get()));
    navigationPracticeCancellables.push_back(m_model.pageLibrary.publisher().dropFirst().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self), lastPages, pageOrder](const IslandPageLibrary& library) {
            auto next = pageOrder(library);
            const bool reordered = isReorder(*lastPages, next);
            *lastPages = std::move(next);
            if (auto self = weak.lock(); self && reordered) (*self)->recordNavigationLessonEvent({ Kind::pageMoved, false });
        }));
    auto lastTiles = std::make_shared<std::vector<Uuid>>(tileOrder(m_model.actionDockTiles.get()));
    navigationPracticeCancellables.push_back(m_model.actionDockTiles.publisher().dropFirst().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self), lastTiles, tileOrder](const std::vector<Tile>& tiles) {
            auto next = tileOrder(tiles);
            const bool reordered = isReorder(*lastTiles, next);
            *lastTiles = std::move(next);
            if (auto self = weak.lock(); self && reordered)
                (*self)->recordNavigationLessonEvent({ Kind::actionMoved, false });
        }));
}

void IslandPresentation::applyNavigationLessonStep() {
    const auto& lesson = navigationLesson.get();
    if (!lesson || lesson->position() >= IslandNavigationLesson::stepCount) return;
    isArrangingNavigationStep = true;
    switch (lesson->position()) {
    case 1: case 3: case 4:
        if (activePrimaryDock.get() != PrimaryDock::pages) showPrimaryDock(PrimaryDock::pages);
        break;
    case 6: case 7: case 8:
        if (activePrimaryDock.get() != PrimaryDock::actions) showPrimaryDock(PrimaryDock::actions);
        break;
    case 12: case 14:
        if (isPinned.get()) isPinned = false;
        isHeldUntilInteraction = false;
        if (lesson->position() == 14) closePrimaryDock();
        break;
    case 13:
        if (!isPinned.get()) isPinned = true;
        isHeldUntilInteraction = false;
        break;
    default: break;
    }
    isArrangingNavigationStep = false;
}

void IslandPresentation::skipNavigationLessonStep() {
    if (auto lesson = navigationLesson.get()) {
        lesson->skip();
        navigationLesson = lesson;
    }
    beginArrangingNavigationStep();
}

void IslandPresentation::beginArrangingNavigationStep() {
    isArrangingNavigationStep = true;
    closeFiles();
    closeSettings();
    closeEditors();
    endPageEditing();
    endActionDockEditing();
    closePrimaryDock();
    activateFromInteraction();
    if (const auto& lesson = navigationLesson.get(); lesson && lesson->position() < IslandNavigationLesson::stepCount) {
        switch (lesson->position()) {
        case 1: case 3: showPrimaryDock(PrimaryDock::pages); break;
        case 4:
            showPrimaryDock(PrimaryDock::pages);
            beginPageEditing();
            break;
        case 6: case 8: case 12: case 13: showPrimaryDock(PrimaryDock::actions); break;
        case 7:
            showPrimaryDock(PrimaryDock::actions);
            beginActionDockEditing();
            break;
        case 9: openFiles(); break;
        case 11: openSettings(std::nullopt); break;
        default: break;
        }
    }
    isArrangingNavigationStep = false;
    applyNavigationLessonStep();
    syncPresentationStyle();
}

void IslandPresentation::finishNavigationLesson() {
    if (lessonStartedInSetup) {
        const auto step = setupStep.get();
        markNavigationLessonPracticed();
        endNavigationLesson();
        if (step) {
            goToSetupStep(nextSetupStep(IslandSetupStep::tour).value_or(IslandSetupStep::appearance));
            openSettings(SettingsSection::general);
            return;
        }
    } else {
        markNavigationLessonPracticed();
        endNavigationLesson();
    }
    deferSetup();
}

void IslandPresentation::markNavigationLessonPracticed() {
    const auto& lesson = navigationLesson.get();
    if (!lesson || lesson->completedOutcomes() < 1) return;
    recordPracticedTopic(IslandLearningTopic::navigation);
    if (!triedTopics->contains(IslandLearningTopic::navigation))
        triedTopics.modify([](auto& topics) { topics.insert(IslandLearningTopic::navigation); });
}

void IslandPresentation::installPracticeVault() {
    auto vault = std::make_shared<PasswordVault>(practiceVaultSampleLogins());
    vault->hasStoredVault = true;
    practiceVault = vault;
}

void IslandPresentation::releasePracticeVault() {
    auto vault = practiceVault.get();
    if (!vault) return;
    practiceVault.set(nullptr);
    vault->lock();
}

void IslandPresentation::endEdgeDockPractice() {
    EdgeAppDockManager::shared().endPractice();
}

void IslandPresentation::endNavigationLesson() {
    if (!navigationLesson.get()) return;
    navigationLesson = std::nullopt;
    navigationPracticeCancellables.clear();
    closeEditors();
    endPageEditing();
    endActionDockEditing();
    closePrimaryDock();
    leaveRecentAppsDockMenu();
    activeWindowShelfTile = std::nullopt;
    closeFiles();
    resetPracticeFiles();
    releasePracticeVault();
    endEdgeDockPractice();
    m_model.endPractice();
    if (lessonOriginalPin) isPinned = *lessonOriginalPin;
    if (lessonOriginalPage) {
        const auto ids = m_model.pageIDs();
        if (std::find(ids.begin(), ids.end(), lessonOriginalPage->rawValue) != ids.end())
            expandedPage = *lessonOriginalPage;
    }
    lessonOriginalPin.reset();
    lessonOriginalPage.reset();
}

}

/*
 * Turns the presentation's published state into one coach view and carries the coach's button
 * presses back to that presentation. The body reads the lesson first and the practice second, and
 * the view it returns observes what it read, so a change of state builds the body again. The
 * buttons go through weak closures to the free functions below or straight to the presentation's
 * own methods. The backdrop at the end is separate: it depends on its flag and the environment
 * alone.
 */
#include "Tarnwick/Learning/IslandSetupStripHost.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// A button action that reaches the presentation only while it lives.
template <class F> std::function<void()> onPresentation(const std::shared_ptr<IslandPresentation>& presentation, F action) {
    return [weak = std::weak_ptr<IslandPresentation>(presentation), action] {
        // The locked pointer keeps the presentation alive until the action returns. A press that
        // comes after it is gone does nothing.
        if (auto p = weak.lock()) action(*p);
    };
}

}

ui::View IslandSetupStripHost::body(const ui::Environment&) const {
    const IslandPresentation& p = *presentation;
    // A lesson wins when a practice is set as well. A completed lesson still takes this branch
    // while it is set, but gets no leave title.
    if (const auto& lesson = p.navigationLesson.get()) {
        const bool toSetup = p.isNavigationLessonFromSetup();
        return ui::View(IslandNavigationCoach {
                            .lesson = *lesson,
                            .hoverOpens = p.model().compactIslandExpandsOnHover.get(),
                            .hasMultiplePages = p.model().pageIDs().size() >= 2,
                            .isPinned = p.isPinned.get(),
                            .finishTitle = toSetup ? "Continue setup" : "Back to lessons",
                            .leaveTitle = lesson->isComplete() ? std::nullopt : std::optional<std::string>("Exit practice"),
                            .leaveHelp = toSetup ? "Leave the practice and go back to setup."
                                                 : "Leave the practice. You can return from Learn your island.",
                            .onBack = onPresentation(presentation, navigationLessonStepBack),
                            .onSkip = onPresentation(presentation, [](IslandPresentation& s) { s.skipNavigationLessonStep(); }),
                            .onFinish = onPresentation(presentation, [](IslandPresentation& s) { s.finishNavigationLesson(); }),
                            .onLater = onPresentation(presentation, leavePractice) })
            .observe(p)
            .observe(p.model());
    }
    if (const auto& practice = p.featurePractice.get()) {
        std::optional<ui::View> accessory;
        if (practice->topic == IslandLearningTopic::notifications) accessory = ui::View(IslandPracticeCommunicationButtons { presentation });
        // The switch is handed the shared lock screen service, not the presentation.
        if (practice->topic == IslandLearningTopic::lockScreen)
            accessory = ui::View(IslandPracticeLockScreenSwitch { &LockScreenWidgetService::shared() });
        // Setup is named only if the practice began there and a setup step is still set; with the
        // flag true and no step the title is "Done".
        return ui::View(IslandFeaturePracticeCoach {
                            .practice = *practice,
                            .finishTitle = p.featurePracticeStartedInSetup && p.setupStep->has_value() ? "Back to setup" : "Done",
                            .onStartOver = onPresentation(presentation, restartFeaturePractice),
                            .onFinish = onPresentation(presentation, [](IslandPresentation& s) { s.finishFeaturePractice(); }),
                            .accessory = std::move(accessory) })
            .observe(p);
    }
    // Even the empty view observes the presentation, otherwise nothing would build the body again
    // when a lesson or practice begins.
    return ui::View(ui::EmptyView()).observe(p);
}

void navigationLessonStepBack(IslandPresentation& presentation) {
    auto lesson = presentation.navigationLesson.get();
    if (!lesson) return;
    lesson->stepBack();
    // Published again even when unchanged, so the coach and the island follow.
    presentation.navigationLesson = lesson;
    // Takes no lesson, so it has to follow the assignment above to find the step that was gone
    // back to.
    presentation.beginArrangingNavigationStep();
}

void leavePractice(IslandPresentation& presentation) {
    // Asked while the lesson still runs, because the answer is needed after it has ended.
    const bool returnsToSetup = presentation.isNavigationLessonFromSetup();
    presentation.markNavigationLessonPracticed();
    presentation.endNavigationLesson();
    if (returnsToSetup) presentation.openSettings(SettingsSection::general);
    else presentation.deferSetup();
}

void restartFeaturePractice(IslandPresentation& presentation) {
    const auto& practice = presentation.featurePractice.get();
    if (!practice) return;
    // The topic is copied out because `practice` refers into the published value, which the
    // restart replaces.
    const IslandLearningTopic topic = practice->topic;
    // The start call is given the topic alone, so the flag is saved here and written back
    // afterwards.
    const bool startedInSetup = presentation.featurePracticeStartedInSetup;
    presentation.startFeaturePractice(topic);
    presentation.featurePracticeStartedInSetup = startedInSetup;
}

ui::View IslandSpotlightBackdrop::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // Both states use the same modifiers with different numbers, so the change can run between
    // them. The animation is tied to `isActive`; other changes of the content do not start it.
    return content.blur(isActive ? scaled(activeBlur, f) : 0)
        .opacity(isActive ? activeOpacity : 1)
        .allowsHitTesting(!isActive)
        .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::easeOut(duration)), isActive);
}

ui::View islandSpotlightBackdrop(ui::View content, bool isActive) {
    return ui::View(IslandSpotlightBackdrop { std::move(content), isActive });
}

}

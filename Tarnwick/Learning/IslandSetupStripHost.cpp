#include "Tarnwick/Learning/IslandSetupStripHost.hpp"

#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View IslandSetupStripHost::body(const ui::Environment&) const {
    const IslandPresentation& p = *presentation;
    std::weak_ptr<IslandPresentation> weak = presentation;
    if (const auto& lesson = p.navigationLesson.get()) {
        return ui::View(IslandNavigationCoach { .lesson = *lesson,
                                                .finishTitle = p.isNavigationLessonFromSetup() ? "Continue setup" : "Back to lessons",
                                                .onSkip = [weak] { if (auto s = weak.lock()) s->skipNavigationLessonStep(); },
                                                .onFinish = [weak] { if (auto s = weak.lock()) s->finishNavigationLesson(); } })
            .observe(p);
    }
    if (const auto& practice = p.featurePractice.get()) {
        std::optional<ui::View> accessory;
        if (practice->topic == IslandLearningTopic::notifications) accessory = ui::View(IslandPracticeCommunicationButtons { presentation });
        return ui::View(IslandFeaturePracticeCoach { .practice = *practice,
                                                     .finishTitle = p.featurePracticeStartedInSetup && p.setupStep->has_value() ? "Back to setup" : "Done",
                                                     .onFinish = [weak] { if (auto s = weak.lock()) s->finishFeaturePractice(); },
                                                     .accessory = std::move(accessory) })
            .observe(p);
    }
    return ui::View(ui::Color::clear).frame(ui::size(0, 0)).observe(p);
}

ui::View islandSpotlightBackdrop(ui::View content, bool isActive) {
    if (!isActive) return content;
    return content.background(ui::RoundedRectangle(18, ui::CornerStyle::continuous).fill(ui::Color::black.opacity(0.35)));
}

}

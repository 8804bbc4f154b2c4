#include "Tarnwick/Learning/IslandSetupStripHost.hpp"

#include "Tarnwick/Presentation/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View IslandSetupStripHost::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const IslandPresentation& p = *presentation;
    std::string line;
    std::weak_ptr<IslandPresentation> weak = presentation;
    std::function<void()> close;
    if (p.navigationLesson.get()) {
        line = "Step " + std::to_string(p.currentNavigationLessonStep() + 1) + " of " + std::to_string(IslandNavigationLesson::stepCount);
        close = [weak] {
            if (auto s = weak.lock()) s->skipNavigationLessonStep();
        };
    } else if (const auto& practice = p.featurePractice.get()) {
        line = std::to_string(practice->completedCount()) + " of " + std::to_string(practice->tasks.size()) + " done";
        close = [weak] {
            if (auto s = weak.lock()) s->finishFeaturePractice();
        };
    } else {
        return ui::View(ui::Color::clear).frame(ui::size(0, 0)).observe(p);
    }
    const char* action = p.navigationLesson.get() ? "Skip" : "Done";
    return ui::HStack(10 * f, { ui::Text(ui::verbatim, line).font(ui::Font::system(12 * f, ui::Weight::medium)).lineLimit(1), ui::Spacer(),
                                ui::View(ui::Button(ui::Text(ui::verbatim, action).font(ui::Font::system(12 * f, ui::Weight::semibold)).foregroundStyle(ui::primary),
                                                    close)) })
        .padding(ui::Edge::horizontal, 14 * f)
        .frame(ui::height(44 * f))
        .background(ui::RoundedRectangle(14 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1)))
        .observe(p);
}

ui::View islandSpotlightBackdrop(ui::View content, bool isActive) {
    if (!isActive) return content;
    return content.background(ui::RoundedRectangle(18, ui::CornerStyle::continuous).fill(ui::Color::black.opacity(0.35)));
}

}

#include "Tarnwick/Learning/IslandCoaches.hpp"

#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

ui::View coachLine(const std::string& text, double f) {
    return ui::Text(ui::verbatim, text).font(ui::Font::system(12 * f, ui::Weight::medium)).lineLimit(1);
}

ui::View coachButton(const std::string& title, std::function<void()> action, double f) {
    return ui::View(ui::Button(ui::Text(ui::verbatim, title).font(ui::Font::system(12 * f, ui::Weight::semibold)).foregroundStyle(ui::primary),
                               std::move(action)))
        .accessibilityLabel(title);
}

ui::View coachCard(std::vector<ui::View> row, double f) {
    return ui::HStack(10 * f, std::move(row))
        .padding(ui::Edge::horizontal, 14 * f)
        .frame(ui::height(44 * f))
        .background(ui::RoundedRectangle(14 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1)));
}

}

std::string IslandNavigationCoach::counterText() const {
    if (isComplete()) return "Complete";
    return std::to_string(lesson.position() + 1) + " of " + std::to_string(IslandNavigationLesson::stepCount);
}

ui::View IslandNavigationCoach::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool complete = isComplete();
    return coachCard({ coachLine(counterText(), f), ui::Spacer(),
                       coachButton(complete ? finishTitle : skipTitle, complete ? onFinish : onSkip, f) },
                     f)
        .accessibilityLabel("Navigation practice");
}

ui::View IslandFeaturePracticeCoach::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    std::vector<ui::View> row { coachLine(std::to_string(practice.completedCount()) + " of " + std::to_string(practice.tasks.size()) + " done", f) };
    if (accessory) row.push_back(*accessory);
    row.push_back(ui::Spacer());
    row.push_back(coachButton(finishTitle, onFinish, f));
    return coachCard(std::move(row), f);
}

bool IslandPracticeCommunicationButtons::showsBell() const {
    return !presentation->model().crownLayout->position(EarSlot::notifications).has_value();
}

ui::View IslandPracticeCommunicationButtons::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    if (!showsBell()) return ui::View(ui::Color::clear).frame(ui::size(0, 0)).observe(presentation->model());
    std::weak_ptr<IslandPresentation> weak = presentation;
    return ui::View(ui::Button(ui::Image::system("bell").font(ui::Font::system(12 * f, ui::Weight::semibold)).foregroundStyle(ui::primary),
                               [weak] {
                                   if (auto p = weak.lock()) p->openNotificationCenter();
                               }))
        .accessibilityLabel(bellLabel)
        .help(bellHelp)
        .observe(presentation->model());
}

}

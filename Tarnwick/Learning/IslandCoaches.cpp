/*
 * Builds the cards shown during island practice and two controls that a practice card can carry.
 * The navigation card derives its texts, progress and buttons from the lesson value; the practice
 * card derives its counter, next task and row styles from the set of done tasks. Neither card
 * changes its lesson or practice: its own buttons only call the callbacks they were given, and the
 * card looks different once it is built with a new value. The sample buttons and the lock screen
 * switch act directly on the presentation and the service instead.
 */
#include "Tarnwick/Learning/IslandCoaches.hpp"

#include <algorithm>
#include <cctype>

#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Learning/IslandCoachCard.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Step = IslandNavigationLesson::Step;

std::string coachCount(int done, int total) { return std::to_string(done) + " of " + std::to_string(total); }

ui::Font coachCounterFont(double f) { return ui::Font::system(scaled(11, f), ui::Weight::medium).monospacedDigit(); }

// A button of natural size in one of the setup styles.
ui::View coachButton(ui::View label, std::function<void()> action, ui::ButtonStyle style) {
    // The fixed size keeps a title from being cut or wrapped, so the ViewThatFits rows below can
    // measure whether full titles fit.
    return ui::View(ui::Button(std::move(label), std::move(action))).environment<ui::ButtonStyleKey>(std::move(style)).fixedSize();
}
ui::View coachButton(const std::string& title, std::function<void()> action, ui::ButtonStyle style) {
    return coachButton(ui::Text(ui::verbatim, title), std::move(action), std::move(style)).accessibilityLabel(title);
}

struct CoachTextColumn {
    double spacing, titleSize, instructionSize, noteSize;
};
constexpr CoachTextColumn coachRegularColumn { 7, 17, 13, 12 };
constexpr CoachTextColumn coachCompactColumn { 3, 14, 12, 11.5 };

std::string lowercased(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for most negative
    // values, which a plain char can hold. Bytes are converted one by one, which suits ASCII
    // titles.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}

std::string IslandNavigationCoach::counterText() const {
    if (isComplete()) return "Complete";
    // Position counts from zero, so position 2 reads as step 3. The minimum keeps the number from
    // passing the total if the position stands past the last step.
    return coachCount(std::min(lesson.position() + 1, IslandNavigationLesson::stepCount), IslandNavigationLesson::stepCount);
}

std::string IslandNavigationCoach::titleText() const {
    const auto step = lesson.currentStep();
    return step ? title(*step) : "Ready to explore";
}

std::string IslandNavigationCoach::instruction() const {
    if (const auto step = lesson.currentStep()) return tarnwick::instruction(*step, hoverOpens, hasMultiplePages, isPinned);
    // Reached only when there is no current step. If fewer outcomes than steps were completed, the
    // text doesn't claim that everything was practiced.
    return lesson.completedOutcomes() == IslandNavigationLesson::stepCount ? "You've practiced the essentials. Your island is ready."
                                                                           : "Keep exploring at your own pace.";
}

std::string IslandNavigationCoach::noteText() const {
    const auto step = lesson.currentStep();
    return step ? note(*step) : "Return to Learn your island whenever you want to practice again.";
}

std::string IslandNavigationCoach::stepSymbol() const {
    const auto step = lesson.currentStep();
    return step ? symbol(*step) : "checkmark";
}

ui::View IslandNavigationCoach::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const auto ink = coachSecondaryInk(scheme);
    const bool complete = isComplete();
    const int practiced = lesson.completedOutcomes();

    // The bar shows the steps already behind, the counter the step at hand: at position 2 of 15
    // the bar stands at 2/15, about 0.13, and the text reads "3 of 15". A complete lesson sets the
    // bar to 1.0 outright, whatever the position. The conversion to double avoids an integer
    // division that would give 0.
    ui::Views header {
        islandFont(ui::Text(ui::verbatim, "NAVIGATION"), setupMicroFont).tracking(scaled(1, f)).foregroundStyle(ink).fixedSize(),
        IslandCoachProgressBar { complete ? 1.0 : double(lesson.position()) / IslandNavigationLesson::stepCount },
        ui::Text(ui::verbatim, counterText())
            .font(coachCounterFont(f))
            .foregroundStyle(ink)
            .contentTransition(ui::ContentTransition::numericText(false))
            .fixedSize(),
    };
    // Counted from outcomes, not from the position, so a step passed without an outcome adds
    // nothing here.
    if (practiced >= 1) {
        header.push_back(ui::HStack(scaled(3, f), { ui::Image::system("checkmark.circle.fill"),
                                                    ui::Text(ui::verbatim, std::to_string(practiced) + " practiced") })
                             .font(coachCounterFont(f))
                             .foregroundStyle(coachAccent())
                             .fixedSize()
                             .accessibilityElement()
                             .accessibilityLabel(std::to_string(practiced) + " actions practiced"));
    }

    // One recipe builds both sizes, so they differ only in spacing and type. The vertical fixed
    // size lets the instruction and the note take the height their lines need, so ViewThatFits
    // compares true heights and not squeezed text.
    const auto column = [&](const CoachTextColumn& c) {
        return ui::VStack(ui::HorizontalAlignment::leading, scaled(c.spacing, f),
                          { ui::Text(ui::verbatim, titleText()).font(ui::Font::system(scaled(c.titleSize, f), ui::Weight::semibold)).lineLimit(1),
                            ui::Text(ui::verbatim, instruction())
                                .font(ui::Font::system(scaled(c.instructionSize, f)))
                                .foregroundStyle(ui::primary)
                                .lineLimit(3)
                                .fixedSize(false, true),
                            ui::Text(ui::verbatim, noteText())
                                .font(ui::Font::system(scaled(c.noteSize, f)))
                                .foregroundStyle(ink)
                                .lineLimit(2)
                                .fixedSize(false, true) });
    };
    // Serves as the row's identity: a new value makes the row a new view, which sets off the push
    // transition. Without it the texts would change in place.
    const auto stepID = lesson.currentStep() ? std::string(rawValue(*lesson.currentStep())) : std::string("complete");
    const ui::View row = ui::HStack(ui::VerticalAlignment::center, scaled(14, f),
                                    { IslandCoachIconTile { stepSymbol(), 38 },
                                      ui::ViewThatFits(ui::Axis::vertical, { column(coachRegularColumn), column(coachCompactColumn) })
                                          .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) })
                             .id(stepID)
                             .transition(ui::AnyTransition::push());
    // The clip keeps a row that is being pushed from showing outside the block. The 10-point
    // padding before it leaves room for the icon tile's shadow, which has a radius of 6 and drops
    // by 2, and the negative padding after it gives that space back to the layout.
    const ui::View stepBlock = row.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading)
                                   .padding(scaled(10, f))
                                   .clipped()
                                   .padding(scaled(-10, f))
                                   .animation(ui::Animation::spring(0.35, 0.85), lesson.currentStep())
                                   .accessibilityElement(ui::AccessibilityChildBehavior::combine);

    const auto buttons = [&](bool compact) {
        ui::Views outer;
        // The first step has nothing before it, so Back appears from position 1. The compact form
        // shows only a chevron and so needs a spoken label and a help text.
        if (lesson.position() >= 1) {
            outer.push_back(compact ? coachButton(ui::Image::system("chevron.left"), onBack, IslandSetupSecondaryButtonStyle {})
                                          .accessibilityLabel(previousStepLabel)
                                          .help(previousStepLabel)
                                    : coachButton(backTitle, onBack, IslandSetupSecondaryButtonStyle {}));
        }
        if (leaveTitle) outer.push_back(coachButton(*leaveTitle, onLater, IslandSetupTextButtonStyle {}).help(leaveHelp));
        // One slot serves both buttons, so skip and finish are never shown together. The help text
        // binds to the skip button alone.
        const ui::View primary = complete
            ? coachButton(finishTitle, onFinish, IslandSetupGradientButtonStyle {})
            : (compact ? coachButton(skipTitle, onSkip, IslandSetupTextButtonStyle {})
                       : coachButton(skipTitle, onSkip, IslandSetupSecondaryButtonStyle {}))
                  .help("Continue to the next practice step");
        return ui::HStack(ui::VerticalAlignment::center, scaled(8, f),
                          { ui::HStack(ui::VerticalAlignment::center, scaled(14, f), std::move(outer)), ui::Spacer(scaled(8, f)), primary });
    };

    // The fixed height keeps the card from resizing as texts change length between steps. The step
    // block takes what the header and buttons leave, and that space decides between the regular
    // and the compact column.
    const ui::View card = ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f),
                                     { ui::HStack(ui::VerticalAlignment::center, scaled(10, f), std::move(header)), stepBlock,
                                       ui::ViewThatFits(ui::Axis::horizontal, { buttons(false), buttons(true) }) })
                              .padding(scaled(24, f))
                              .frame(ui::maxWidth(ui::infinity).height(scaled(height, f)), ui::Alignment::leading);
    return ui::View(IslandCoachCard { card, scheme })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Navigation practice");
}

std::optional<IslandPracticeSignal> IslandFeaturePracticeCoach::nextTask() const {
    // Follows the list order, not the order of completion: with only the second of three tasks
    // done the first is next, and once that is done too, the third.
    for (const auto& task : practice.tasks)
        if (!practice.done.contains(task.id)) return task.id;
    return std::nullopt;
}

ui::View IslandFeaturePracticeCoach::body(const ui::Environment& env) const {
    const auto& pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    const auto ink = coachSecondaryInk(scheme);
    const int total = int(practice.tasks.size());
    const int completed = practice.completedCount();
    const bool allDone = isAllDone();
    const auto next = nextTask();
    const std::string topicTitle = title(practice.topic);

    // A practice without tasks never counts as all done, so it shows "0 of 0" here.
    const ui::View counter = allDone
        ? ui::View(ui::HStack(scaled(3, f), { ui::Image::system("sparkles"), ui::Text(ui::verbatim, "All done") }).foregroundStyle(coachAccent()))
        : ui::Text(ui::verbatim, coachCount(completed, total)).foregroundStyle(ink).contentTransition(ui::ContentTransition::numericText(false));
    // With no tasks the share would be zero divided by zero, so the bar gets 0 instead. The spoken
    // label gives the count even when the text says "All done".
    const ui::View header =
        ui::HStack(ui::VerticalAlignment::center, scaled(10, f),
                   { IslandCoachIconTile { symbol(practice.topic), 20 },
                     ui::Text(ui::verbatim, topicTitle).font(ui::Font::system(scaled(17, f), ui::Weight::semibold)).fixedSize(),
                     IslandCoachProgressBar { total > 0 ? double(completed) / total : 0 },
                     counter.font(coachCounterFont(f))
                         .fixedSize()
                         .accessibilityElement()
                         .accessibilityLabel(coachCount(completed, total) + " done") })
            .frame(ui::height(scaled(21, f)));

    const ui::RoundedRectangle plate(scaled(12, f), ui::CornerStyle::continuous);
    // One view with one ID goes behind the row of the next task. When that row changes, the
    // matched geometry lets the plate glide there instead of vanishing and reappearing. The
    // namespace is held in state because it must stay the same across redraws for this to work.
    const ui::View highlightPlate = matchedGeometryEffect(
        plate.fill(coachAccent(dark ? 0.20 : 0.14)).overlay(plate.strokeBorder(coachAccent(0.35), coachHairline(1, pt))).accessibilityIdentifier("coach.next"),
        highlightID, highlight.get());
    ui::Views rows;
    // Tasks need distinct IDs: a repeated one could mark two rows as next and would give both the
    // same identity.
    for (const auto& task : practice.tasks) {
        const bool done = practice.done.contains(task.id);
        // This compares an optional with a value, so once all tasks are done no row is next. A row
        // can't be done and next at once.
        const bool isNext = next == task.id;
        // The fixed 20-point square keeps the texts aligned while the symbol and its weight
        // change.
        const ui::View check =
            ui::Image::system(done ? "checkmark.circle.fill" : "circle")
                .font(ui::Font::system(scaled(18, f), done || isNext ? ui::Weight::semibold : ui::Weight::regular))
                .foregroundStyle(done || isNext ? ui::ShapeStyle(coachAccent(1, ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing()))
                                                : ui::ShapeStyle(ui::primary.opacity(dark ? 0.44 : 0.42)))
                .symbolEffect(ui::SymbolEffect::bounce, done)
                .frame(ui::size(scaled(20, f), scaled(20, f)))
                .accessibilityHidden();
        ui::View text = ui::Text(ui::verbatim, task.text)
                            .font(ui::Font::system(scaled(13.5, f), isNext ? ui::Weight::semibold : done ? ui::Weight::regular : ui::Weight::medium))
                            .foregroundStyle(done ? ui::ShapeStyle(ink) : ui::ShapeStyle(ui::primary))
                            .lineLimit(1)
                            .minimumScaleFactor(0.9);
        // The strike of a done task, in the secondary ink a little fainter.
        if (done) text = text.overlay(ui::Rectangle().fill(ink.opacity(0.6)).frame(ui::height(coachHairline(1, pt))));
        ui::View row = ui::HStack(ui::VerticalAlignment::center, scaled(10, f), { check, text, ui::Spacer(0) })
                           .padding(ui::Edge::horizontal, scaled(10, f))
                           .frame(ui::height(scaled(34, f)));
        if (isNext) row = row.background(highlightPlate);
        // The negative margin undoes the row's inner padding, so the check marks line up with the
        // header while the plate reaches 10 points further out, still 14 points from the card's
        // edge. The two animations follow separate values: one the tick, the other the move of the
        // highlight.
        rows.push_back(row.padding(ui::Edge::horizontal, scaled(-10, f))
                           .animation(ui::Animation::spring(0.4, 0.7), done)
                           .animation(ui::Animation::spring(0.45, 0.82), next)
                           .accessibilityElement(ui::AccessibilityChildBehavior::combine)
                           .accessibilityValue(done ? "Done" : "Not yet")
                           .id(rawValue(task.id)));
    }
    const ui::View taskList = ui::VStack(ui::HorizontalAlignment::leading, scaled(4, f), std::move(rows))
                                  .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                                  .padding(ui::Edge::top, scaled(14, f));

    // A missing accessory becomes an empty view. The finish button calls the same callback before
    // and after the last task and changes only its style, so a practice can be ended early.
    const ui::View buttonRow = ui::HStack(
        ui::VerticalAlignment::center, scaled(8, f),
        { accessory.value_or(ui::View()), ui::Spacer(scaled(8, f)),
          coachButton(startOverTitle, onStartOver, IslandSetupTextButtonStyle {}).help("Put the sample back the way it began"),
          allDone ? coachButton(finishTitle, onFinish, IslandSetupGradientButtonStyle {})
                  : coachButton(finishTitle, onFinish, IslandSetupSecondaryButtonStyle {}) });

    // The height follows the task count: three tasks give 38 * 3 + 127 = 241 points, where 38 is a
    // 34-point row and its 4-point gap. Spare height goes to the spacer, which holds the buttons
    // at the bottom.
    const ui::View card = ui::VStack(ui::HorizontalAlignment::leading, std::nullopt, { header, taskList, ui::Spacer(scaled(16, f)), buttonRow })
                              .padding(scaled(24, f))
                              .frame(ui::maxWidth(ui::infinity).height(scaled(height(practice.tasks.size()), f)), ui::Alignment::topLeading);
    return ui::View(IslandCoachCard { card, scheme })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(topicTitle + " practice");
}

bool IslandPracticeCommunicationButtons::showsBell() const {
    // No position means the readout isn't placed in the header. The presentation must be set, as
    // it is dereferenced here and in the body.
    return !presentation->model().crownLayout->position(EarSlot::notifications).has_value();
}

ui::View IslandPracticeCommunicationButtons::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The actions hold the presentation weakly, so a button doesn't keep it alive and a press
    // after it is gone does nothing.
    std::weak_ptr<IslandPresentation> weak = presentation;
    using Kind = IslandPresentation::PracticeCardKind;
    struct Sample {
        Kind kind;
        const char* title;
        const char* symbol;
    };
    static constexpr Sample samples[] = { { Kind::notification, "Notification", "app.badge" },
                                          { Kind::message, "Message", "message" },
                                          { Kind::call, "Call", "phone" } };
    const bool bell = showsBell();
    const auto row = [&](bool titled) {
        ui::Views buttons;
        for (const auto& s : samples) {
            const Kind kind = s.kind;
            const ui::View label = titled ? ui::View(ui::HStack(scaled(5, f), { ui::Image::system(s.symbol), ui::Text(ui::verbatim, s.title) }))
                                          : ui::View(ui::Image::system(s.symbol));
            buttons.push_back(coachButton(label, [weak, kind] { if (auto p = weak.lock()) p->stagePracticeCard(kind); },
                                          IslandSetupSecondaryButtonStyle {})
                                  .accessibilityLabel(s.title)
                                  .help("Send a sample " + lowercased(s.title) + " to your island"));
        }
        if (bell) {
            buttons.push_back(coachButton(ui::Image::system("bell"), [weak] { if (auto p = weak.lock()) p->openNotificationCenter(); },
                                          IslandSetupSecondaryButtonStyle {})
                                  .accessibilityLabel(bellLabel)
                                  .help(bellHelp));
        }
        return ui::HStack(ui::VerticalAlignment::center, scaled(6, f), std::move(buttons)).fixedSize();
    };
    // The higher priority offers this row its width before its neighbours, so the titles hold out
    // longer before symbols replace them. Observing the model lets the row be redrawn when the
    // header layout changes, which can add or remove the bell.
    return ui::ViewThatFits(ui::Axis::horizontal, { row(true), row(false) }).layoutPriority(1).observe(presentation->model());
}

ui::View IslandPracticeLockScreenSwitch::body(const ui::Environment& env) const {
    if (!service) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The binding outlives this call, so it keeps the pointer and not `this`. The service isn't
    // owned here and must live as long as the switch.
    LockScreenWidgetService* s = service;
    const auto isOn = ui::Binding<bool>([s] { return s->isEnabled.get(); }, [s](bool on) { s->isEnabled = on; });
    return ui::View(ui::Toggle { .title = title, .isOn = isOn, .style = ui::ToggleStyle::switchStyle })
        .environment<ui::ControlSizeKey>(ui::ControlSize::small)
        .font(ui::Font::system(scaled(12, f)))
        .fixedSize()
        .observe(*service);
}

}

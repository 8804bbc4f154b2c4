/*
 * Draws the countdown widget in two states, a chooser of preset lengths while there is no timer
 * and a face with the time left while there is one. TimerWidget::body picks between them from the
 * model's primary timer, and the face asks the model for that timer again at each redraw, so
 * neither keeps a copy of it. The static helpers turn a timer and a moment into numbers and texts
 * without touching the model; the views feed them the island clock's time. Buttons change no state
 * here: they call the model to start, pause or cancel.
 */
#include "Tarnwick/Glances/TimerGlanceWidget.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/KeptScaleEffect.hpp"

namespace tarnwick {

// While paused the stored remainder is returned unchanged and `now` plays no part, so the count
// stands still. While running, the time left is worked out from the fixed end date instead of
// being counted down, so a late or skipped redraw adds no drift. Past the end date it stays at 0.
double TimerWidget::remaining(const TimerActivityState& timer, Date now) {
    if (timer.paused) return timer.pausedRemaining;
    const double left = timer.endsAt.timeIntervalSince(now);
    return left > 0 ? left : 0;
}

double TimerWidget::progress(const std::optional<TimerActivityState>& timer, Date now) {
    // The comparison is negated so that a NaN length is turned away along with zero and negative
    // ones, before the division below.
    if (!timer || !(timer->totalDuration > 0)) return 0;
    // With 300 s in total and 75 s left this is 1 - 0.25 = 0.75. A remainder longer than the total
    // makes it negative, which the next line turns into 0.
    const double p = 1 - remaining(*timer, now) / timer->totalDuration;
    if (!(p > 0)) return 0;
    return std::min(p, 1.0);
}

// Whole minutes of the full length, not of the time left, so the value holds still during the
// countdown: 1500 s gives 25 and 90 s gives 1. The wide strip compares it with the presets to find
// the one to highlight.
std::int64_t TimerWidget::runningMinutes(const TimerActivityState& timer) {
    const double m = timer.totalDuration / 60;
    // Converting an infinity or NaN to an integer is undefined in C++, hence the test before the
    // cast.
    return std::isfinite(m) ? static_cast<std::int64_t>(std::trunc(m)) : 0;
}

// The idle chooser asks for indices 0 to 3 whatever the list holds, so a missing entry becomes 5
// minutes: with three presets, index 3 gives 5. The sign is tested first because a negative index
// cast to size_t would turn into a huge one.
std::int64_t TimerWidget::presetMinutes(const std::vector<std::int64_t>& presets, int index) {
    return index >= 0 && std::size_t(index) < presets.size() ? presets[std::size_t(index)] : 5;
}

std::string TimerWidget::endLine(const TimerActivityState& timer, bool isWide, const std::string& locale,
                                 const std::string& timeZone) {
    // Uppercased after formatting, as a short time may hold letters, such as the am or pm of a
    // 12-hour clock.
    const std::string ends = text::uppercased(
        text::DateFormatter::withStyles(DateStyle::none, DateStyle::shortStyle, locale, timeZone).string(timer.endsAt));
    // Paused is tested first, so a paused wide face reads PAUSED and not REMAINING.
    const std::string lead = timer.paused ? "PAUSED \u00b7 " : isWide ? "REMAINING \u00b7 " : "";
    return lead + "ENDS " + ends;
}

// Serves as both the help text and the accessibility label of a preset tile, whose visible text is
// as short as "5m".
std::string TimerWidget::startTip(std::int64_t minutes) { return "Start a " + std::to_string(minutes) + " minute timer"; }

namespace {

const ui::LinearGradient& timerFillGradient() {
    // Built on the first call and shared from then on; the returned reference stays valid because
    // the static lives until the program ends. It runs from top to bottom in both faces, so in the
    // wide one the colour changes across the direction of growth.
    static const ui::LinearGradient g { ui::Gradient::colors({ ui::Color(1.0, 0.702, 0.251), glanceOrange }), ui::UnitPoint::top(),
                                        ui::UnitPoint::bottom() };
    return g;
}

std::string minutesLabel(std::int64_t m) { return std::to_string(m) + "m"; }

struct TimerPresetTile {
    std::shared_ptr<IslandViewModel> model;
    std::int64_t minutes { 5 };
    bool isWide { false };
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        const ui::RoundedRectangle shape(glanceScaled(12, pt), ui::CornerStyle::continuous);
        // The frame comes before the background, so the tint and the glass fill the room the tile
        // is given instead of hugging the text, and the content shape makes that whole area
        // respond to a press.
        const ui::View label = ui::Text(ui::verbatim, minutesLabel(minutes))
                                   .font(glanceFont(12, ui::Weight::semibold, pt))
                                   .tracking(glanceScaled(0.5, pt))
                                   .foregroundStyle(glanceOrangeInk(scheme))
                                   .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                   .background(ui::ZStack({
                                       shape.fill(glanceOrange.opacity(isWide ? 0.07 : 0.10)),
                                       SteadyGlass { .cornerRadius = 12, .style = ui::GlassStyle::regular, .isInteractive = false, .strength = 1 },
                                   }))
                                   .overlay(shape.strokeBorder(glanceOrange.opacity(isWide ? 0.10 : 0.14),
                                                               ui::StrokeStyle { .lineWidth = glanceHairline(0.8, pt) }))
                                   .contentShape(shape);
        // Copied into locals for the button's closure, which runs after this body has returned:
        // the shared pointer keeps the model alive for it, and the closure never refers to the
        // tile itself.
        const auto m = model;
        const std::int64_t minutesToStart = minutes;
        const std::string tip = TimerWidget::startTip(minutes);
        return ui::View(GlanceWidgetButton { label, [m, minutesToStart] { m->startTimer(minutesToStart); } })
            .help(tip)
            .accessibilityLabel(tip);
    }
    TARNWICK_VIEW_MODIFIERS
};

// A round button for the timer's face. The glyph arrives without a colour and is tinted here, so a
// system image and the drawn pause bars get the same ink.
struct TimerControlButton {
    ui::View glyph;
    double diameter { 28 };
    std::function<void()> action;
    std::string tip;
    std::string label;
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        const double d = glanceScaled(diameter, pt);
        const ui::View face = glyph.foregroundStyle(glanceOrangeInk(scheme))
                                  .frame(ui::size(d, d))
                                  .background(ui::Circle().fill(glanceOrange.opacity(0.16)))
                                  .contentShape(ui::Circle());
        ui::View button = ui::View(GlanceWidgetButton { face, action }).help(tip);
        // An empty label leaves the accessibility label unset; the wide pause button relies on
        // this and keeps just its tip.
        if (!label.empty()) button = button.accessibilityLabel(label);
        return button;
    }
    TARNWICK_VIEW_MODIFIERS
};

// Shows what a press will do, not the present state: a play sign while paused, two bars while
// counting.
ui::View pauseGlyph(bool paused, const IslandLayoutScale& pt) {
    if (paused) return ui::Image::system("play.fill").font(glanceFont(12, ui::Weight::bold, pt));
    const auto bar = [&pt] {
        return ui::RoundedRectangle(glanceScaled(1.5, pt), ui::CornerStyle::continuous).fill().frame(ui::size(glanceScaled(3.5, pt), glanceScaled(13, pt)));
    };
    return ui::HStack(glanceScaled(3, pt), { bar(), bar() });
}

// Pausing and resuming share one toggle on the model, so `paused` decides only the glyph and the
// tip. The closures hold the model by shared pointer and may outlive this call.
ui::View timerControls(const std::shared_ptr<IslandViewModel>& model, bool paused, bool isWide, const IslandLayoutScale& pt) {
    const double d = isWide ? 36 : 28;
    const std::string pauseTip = isWide ? (paused ? "Resume" : "Pause") : (paused ? "Resume timer" : "Pause timer");
    return ui::HStack(ui::VerticalAlignment::center, glanceScaled(isWide ? 8 : 6, pt), {
        TimerControlButton { pauseGlyph(paused, pt), d, [model] { model->toggleTimerPause(); }, pauseTip, isWide ? "" : pauseTip },
        TimerControlButton { ui::Image::system("xmark").font(glanceFont(isWide ? 13 : 11, ui::Weight::bold, pt)), d,
                             [model] { model->cancelTimer(); }, "Cancel timer", "Cancel timer" },
    });
}

// The face of a running or paused countdown, redrawn on every new time of the island clock.
struct TimerFace {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        const std::string locale = env.get<ui::LocaleKey>();
        const auto timer = model->primaryTimerActivity();
        // The widget chose this face at an earlier build, and the clock redraws it on its own, so
        // the timer is checked again here; without one nothing is drawn.
        if (!timer) return ui::View();
        // Read once, so that the fill and the numeral describe the same moment.
        const Date now = model->clock.now.get();
        const double p = TimerWidget::progress(timer, now);
        const std::string left = timerRemainingText(*timer, now);
        const std::string endText = TimerWidget::endLine(*timer, isWide, locale);
        const auto ease = ui::Animation::easeOut(0.5);
        const auto m = model;
        if (!isWide) {
            // Both values are captured by copy, since the reader needs the closure at layout time,
            // when the locals of this body are gone.
            const ui::View fill = ui::GeometryReader([p, pt](const ui::GeometryProxy& proxy) -> ui::View {
                // At p = 0.25 in a face 120 high the fill is 30 high. The bright line starts at
                // the bottom and is moved up by the same 30, so it rests on the fill's top edge.
                const double h = proxy.size().height * p;
                return ui::ZStack(ui::Alignment::bottomLeading, {
                    ui::Rectangle().fill(timerFillGradient()).frame(ui::maxWidth(ui::infinity).height(h)),
                    ui::Rectangle().fill(ui::Color::white.opacity(0.6)).frame(ui::maxWidth(ui::infinity).height(glanceScaled(1.5, pt))).offset(0, -h),
                }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottomLeading);
            }).animation(ease, p);
            const ui::View text = ui::VStack(ui::HorizontalAlignment::leading, 0, {
                MicroLabel { std::to_string(TimerWidget::runningMinutes(*timer)) + " MIN", 9, ui::Weight::medium, 1.3, glanceOrangeInk(scheme) },
                ui::Spacer(0),
                HeroNumeral { left, 40, glancePrimaryInk(scheme) },
                ui::View(MicroLabel { endText, 9, ui::Weight::regular, 1.0, glanceSecondaryInk(scheme) }).padding(ui::Edge::top, glanceScaled(4, pt)),
                ui::Spacer(0),
            }).padding(ui::Edge::horizontal, glanceScaled(15, pt))
                                     .padding(ui::Edge::vertical, glanceScaled(14, pt))
                                     .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottomLeading);
            // The controls are overlaid after the tap gesture is attached, so they lie above the
            // area where a tap pauses or resumes. The wide face has no such gesture and relies on
            // its buttons.
            return ui::ZStack(ui::Alignment::bottomLeading, { fill, text })
                .contentShape(ui::Rectangle())
                .onTapGesture([m] { m->toggleTimerPause(); })
                .overlay(timerControls(model, timer->paused, false, pt).padding(glanceScaled(10, pt)), ui::Alignment::topTrailing);
        }
        const ui::View fill = ui::GeometryReader([p, pt](const ui::GeometryProxy& proxy) -> ui::View {
            // Here the line is shifted by the fill's width less half its own, which centres it on
            // the edge: before scaling, a width of 200 puts it between 199.25 and 200.75.
            const double w = proxy.size().width * p;
            return ui::ZStack(ui::Alignment::leading, {
                ui::Rectangle().fill(timerFillGradient()).frame(ui::width(w).maxHeight(ui::infinity)),
                ui::Rectangle().fill(ui::Color::white.opacity(0.6)).frame(ui::width(glanceScaled(1.5, pt)).maxHeight(ui::infinity))
                    .offset(w - glanceScaled(0.75, pt), 0),
            }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
        }).animation(ease, p);
        const ui::View row = ui::HStack(ui::VerticalAlignment::center, {
            ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
                HeroNumeral { left, 46, glancePrimaryInk(scheme) },
                MicroLabel { endText, 9.5, ui::Weight::regular, 1.0, glanceSecondaryInk(scheme) },
            }),
            ui::Spacer(glanceScaled(8, pt)),
            timerControls(model, timer->paused, true, pt),
        }).padding(ui::Edge::horizontal, glanceScaled(16, pt));
        const ui::View face = ui::ZStack(ui::Alignment::leading, { fill, row }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));

        const auto presets = model->timerPresets.get();
        // Compared with each preset below. A length that matches no preset leaves the strip
        // without a highlight, and equal presets are highlighted together.
        const std::int64_t running = TimerWidget::runningMinutes(*timer);
        const ui::Color divider = ui::Color(hierarchicalColor(0, scheme)).opacity(0.09);
        ui::Views segments;
        // Unlike the chooser with its four fixed places, the strip gets as many segments as there
        // are presets.
        for (std::size_t k = 0; k < presets.size(); ++k) {
            const std::int64_t minutes = presets[k];
            const bool current = minutes == running;
            ui::View label = ui::Text(ui::verbatim, minutesLabel(minutes))
                                 .font(glanceFont(11, current ? ui::Weight::semibold : ui::Weight::medium, pt))
                                 .tracking(glanceScaled(0.6, pt))
                                 .foregroundStyle(current ? glanceOrangeInk(scheme) : glancePrimaryInk(scheme).opacity(0.75))
                                 .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                 .background(current ? glanceOrange.opacity(0.16) : ui::Color::clear);
            // Dividers sit on the leading edge from the second segment on, so four presets get
            // three lines and none falls on the strip's outer edge.
            if (k >= 1) label = label.overlay(ui::Rectangle().fill(divider).frame(ui::width(glanceScaled(1, pt)).maxHeight(ui::infinity)), ui::Alignment::leading);
            label = label.contentShape(ui::Rectangle());
            // The segment's position is its id, so two presets of equal length remain distinct
            // views.
            segments.push_back(ui::View(GlanceWidgetButton { label, [m, minutes] { m->startTimer(minutes); } })
                                   .help(TimerWidget::startTip(minutes))
                                   .id(k));
        }
        const ui::View strip = ui::HStack(0, std::move(segments))
                                   .frame(ui::maxWidth(ui::infinity).height(glanceScaled(34, pt)))
                                   .overlay(ui::Rectangle().fill(divider).frame(ui::maxWidth(ui::infinity).height(glanceScaled(1, pt))), ui::Alignment::top);
        return ui::VStack(ui::HorizontalAlignment::center, 0, { face, strip });
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View TimerWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    // Decides the branch and, further down, drives the animation between the two states.
    const bool hasTimer = model->primaryTimerActivity().has_value();
    ui::View content;
    if (hasTimer) {
        // Only the face observes the clock, as the chooser shows nothing that depends on the time.
        // The two carry different ids, so going from one to the other is a removal and an
        // insertion, which is what makes their transitions run.
        content = ui::View(TimerFace { model, isWide })
                      .observe(model->clock)
                      .transition(ui::AnyTransition::scale(0.96).combined(ui::AnyTransition::opacity()))
                      .id(std::string("face"));
    } else {
        const auto presets = model->timerPresets.get();
        // Tiles are identified by position and not by minutes, because several missing presets
        // would all fall back to 5 and share an id.
        const auto tile = [&](int i) { return ui::View(TimerPresetTile { model, presetMinutes(presets, i), isWide }).id(std::size_t(i)); };
        const ui::View tiles = isWide ? ui::View(ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), { tile(0), tile(1), tile(2), tile(3) }))
                                      : ui::View(ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
                                            ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), { tile(0), tile(1) }),
                                            ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), { tile(2), tile(3) }),
                                        }));
        const ui::View header = ui::HStack(ui::VerticalAlignment::center, glanceScaled(5, pt), {
            ui::Image::system("timer").font(glanceFont(isWide ? 11 : 10, ui::Weight::semibold, pt)).foregroundStyle(glanceOrangeInk(scheme)),
            MicroLabel { "TIMER", isWide ? 9.5 : 9, ui::Weight::medium, 1.3, glanceOrangeInk(scheme) },
        });
        ui::View chooser = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(10, pt), {
            header,
            tiles.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)),
        });
        chooser = isWide ? chooser.padding(ui::Edge::horizontal, glanceScaled(16, pt)).padding(ui::Edge::vertical, glanceScaled(14, pt))
                         : chooser.padding(glanceScaled(12, pt));
        // Its content stays the same while it enters, as the island opens: drawn once, then composed at each step.
        content = ui::keptTransition(chooser, ui::AnyTransition::scale(0.98).combined(ui::AnyTransition::opacity())).id(std::string("chooser"));
    }
    // Tied to `hasTimer`, so the spring runs when chooser and face change places and not at each
    // clock tick, while the fill keeps its own easing.
    return ui::ZStack({ content })
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .animation(ui::Animation::spring(0.42, 0.82, 0), hasTimer);
}

}

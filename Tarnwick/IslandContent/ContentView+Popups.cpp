// The pop-ups that take the resting island's place (the timer, the finished timer and events) and the
// now-playing readout.
#include <algorithm>
#include <cmath>

#include "Tarnwick/IslandContent/CompactDisplayReadout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// Builds the timer and event pop-ups as rows inside popupCard, with progressCapsule as their
// shared bar, and the now-playing readout as a row of its own. Timer bars and times are recomputed
// inside Observing blocks as the clock changes. Event bars show either a given level or a guess
// from estimatedFraction, redrawn on a timeline. Sizes are multiplied by the presentation's
// effective scale as they are used, so helpers that take a plain size must be given it unscaled.
const ui::Color& amber() { return islandTimerAmber(); }

// The aliasing constructor points at the clock inside the model but shares the model's ownership,
// so holding the clock keeps the whole model alive.
std::shared_ptr<IslandClock> popupClockOf(const std::shared_ptr<IslandViewModel>& model) {
    return std::shared_ptr<IslandClock>(model, &model->clock);
}

// The fixed 18-point width matches the symbol in eventPopupRow, so titles start at the same
// distance from it.
ui::View timerSymbol(double f) {
    return ui::Image::system("timer").font(ui::Font::system(13 * f, ui::Weight::bold)).foregroundStyle(amber()).frame(ui::width(18 * f));
}

// The higher layout priority lets the title claim its width before the flexible bar beside it.
ui::View popupTitle(const std::string& title, double f) {
    return ui::Text(title)
        .font(ui::Font::system(12.5 * f, ui::Weight::medium))
        .foregroundStyle(ui::primary.opacity(0.95))
        .lineLimit(1)
        .layoutPriority(1);
}
}

// The three coloured tints return plain colours, which eventPopupRow depends on when it reads a
// colour back out of the style. Neutral leaves the switch and gets the primary style instead.
ui::ShapeStyle ContentView::tintStyle(IslandEvent::Tint tint) {
    switch (tint) {
    case IslandEvent::Tint::green: return ui::Color(0.40, 0.98, 0.68);
    case IslandEvent::Tint::amber: return amber();
    case IslandEvent::Tint::blue: return ui::Color(0.40, 0.74, 1.00);
    case IslandEvent::Tint::neutral: break;
    }
    return ui::primary.opacity(0.82);
}

// The spacer keeps the row clear of the header, and the row then takes the height that is left.
ui::View ContentView::popupCard(ui::View row) const {
    const double f = presentation->effectiveScale();
    return ui::VStack(ui::HorizontalAlignment::center, 0, {
        ui::Spacer(presentation->headerTopInset() * f),
        ui::HStack(ui::VerticalAlignment::center, 12 * f, { std::move(row) })
            .padding(EdgeInsets { 15 * f, 38 * f, 19 * f, 38 * f })
            .frame(ui::maxHeight(ui::infinity)),
    });
}

// The width is known only at layout, hence the geometry reader. At 200 points wide, 0.25 fills 50;
// at 0 a stub of 4 * f still shows. Nothing caps the fill here, so callers must pass at most 1.
ui::View ContentView::progressCapsule(const ui::ShapeStyle& tint, double fraction) const {
    const double f = presentation->effectiveScale();
    return ui::GeometryReader([tint, fraction, f](const ui::GeometryProxy& proxy) {
        const double width = proxy.size().width;
        return ui::ZStack(ui::Alignment::leading, {
            ui::Capsule().fill(ui::primary.opacity(0.12)).frame(ui::width(width)),
            ui::Capsule().fill(tint).frame(ui::width(std::max(4 * f, fraction * width))),
        });
    });
}

// Gives the part already elapsed: 45 seconds left of 60 yields 0.25. A paused timer uses its
// stored remainder, so the clock does not move it.
double ContentView::timerFraction(const TimerActivityState& timer, double total, Date now) {
    double remaining = timer.paused ? timer.pausedRemaining : timer.endsAt.timeIntervalSince(now);
    // A time already past, or one that is not finite, counts as nothing left and so fills the bar.
    if (!std::isfinite(remaining) || remaining < 0) remaining = 0;
    // The floor of one second avoids dividing by zero. With a total of 0 and 30 seconds left the
    // result is -29, which the clamp turns into 0.
    const double fraction = 1 - remaining / std::max(total, 1.0);
    return std::clamp(fraction, 0.0, 1.0);
}

// Only the bar and the time sit in Observing blocks, so a clock tick refreshes those two and
// leaves the symbol and title alone. Both blocks hold their own copy of the timer, since the
// reference may not outlive this call.
ui::View ContentView::timerPopup(const TimerActivityState& timer, double total) const {
    const double f = presentation->effectiveScale();
    const auto self = *this;
    const auto clock = popupClockOf(model);
    return popupCard(ui::Group({
        timerSymbol(f),
        popupTitle(timer.paused ? "Paused" : "Timer", f),
        Observing<IslandClock>(clock, [self, timer, total, f] {
            const double fraction = timerFraction(timer, total, self.model->clock.now.get());
            // The fraction is also the animation's value, so each new reading eases the bar over
            // 0.18 seconds.
            return self.progressCapsule(amber(), fraction).frame(ui::height(5 * f)).animation(ui::Animation::easeOut(0.18), fraction);
        }).frame(ui::maxWidth(ui::infinity)),
        Observing<IslandClock>(clock, [self, timer, f] {
            return ui::Text(timerRemainingText(timer, self.model->clock.now.get()))
                .font(ui::Font::system(12 * f, ui::Weight::medium).monospacedDigit())
                .foregroundStyle(amber().opacity(0.95));
        }),
    }));
}

// The cross and the card itself share one dismiss action. The rectangular content shape lets the
// empty parts of the card take the tap too.
ui::View ContentView::timerDonePopup() const {
    const double f = presentation->effectiveScale();
    const auto self = *this;
    const auto dismiss = [self] { self.dismissFinishedTimer(); };
    const auto xmark = ui::Image::system("xmark")
                           .font(ui::Font::system(9 * f, ui::Weight::bold))
                           .foregroundStyle(ui::primary.opacity(0.6))
                           .frame(ui::size(18 * f, 18 * f))
                           .background(ui::Circle().fill(ui::primary.opacity(0.1)))
                           .contentShape(ui::Circle());
    return popupCard(ui::Group({
                         timerSymbol(f),
                         popupTitle("Timer Done", f),
                         progressCapsule(amber(), 1)
                             .frame(ui::height(5 * f))
                             .animation(ui::Animation::easeOut(0.18), 1.0)
                             .frame(ui::maxWidth(ui::infinity)),
                         ui::Button(xmark, dismiss)
                             .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                             .help("Dismiss")
                             .accessibilityLabel("Dismiss timer"),
                     }))
        .contentShape(ui::Rectangle())
        .onTapGesture(dismiss)
        .observe(*model);
}

// Makes no test for ringing, so stopTimerRinging has to cope with being called when nothing rings.
void ContentView::dismissFinishedTimer() const { model->stopTimerRinging(); }

ui::View ContentView::timerActivityReadout(const IslandActivity& activity, bool oneLine) const {
    const double f = presentation->effectiveScale();
    // A local copy of the shared pointer lets the block below capture the model without the whole
    // view.
    const auto model = this->model;
    const TimerActivityState timer = activity.timer;
    return ui::Group({
        ui::Image::system("timer").font(ui::Font::system(10 * f, ui::Weight::bold)).foregroundStyle(amber()),
        Observing<IslandClock>(popupClockOf(model), [model, timer, f, oneLine] {
            ui::View text = ui::Text(timerRemainingText(timer, model->clock.now.get()))
                                .font(ui::Font::system(11 * f, ui::Weight::medium).monospacedDigit())
                                .foregroundStyle(ui::primary.opacity(0.85));
            return oneLine ? text.lineLimit(1) : text;
        }),
    });
}

// Both the start and the expected length are needed; with either one missing, eventPopupRow falls
// back to the level or to no bar.
std::optional<ContentView::EventEstimate> ContentView::estimate(const IslandEvent& event) {
    if (!event.progressStart || !event.progressEstimate) return std::nullopt;
    return EventEstimate { *event.progressStart, *event.progressEstimate };
}

// The bar rises quickly and then slows. For an estimate of 10 seconds it shows about 0.8 after 10;
// after 20 the curve gives 0.96, which is held at 0.95. An overdue task therefore never looks
// finished.
double ContentView::estimatedFraction(const EventEstimate& estimate, Date date) {
    const double elapsed = date.timeIntervalSince(estimate.start);
    const double e = estimate.seconds;
    // Written as negated comparisons so that NaN also returns 0, along with a zero length or a
    // start still in the future.
    if (!(e > 0) || !(elapsed > 0)) return 0;
    return std::min(0.95, 1 - std::exp(-1.609 * elapsed / e));
}

// The build task's text replaces the detail only for events with an estimate; without such text
// the event's own detail is used, which may be absent.
std::optional<std::string> ContentView::eventDetailText(const IslandEvent& event) const {
    if (estimate(event) && model->buildTaskText.get()) return model->buildTaskText.get();
    return event.detail;
}

ui::View ContentView::eventPopup(const IslandEvent& event) const {
    // Worked out once so that the row and the Siri entity describe the same detail. It can come
    // from the model, which is why the pop-up observes it.
    const auto detail = eventDetailText(event);
    return islandSiriEntity(ui::VStack(ui::HorizontalAlignment::center, 0, { popupCard(eventPopupRow(event, detail, estimate(event))) }),
                            IslandBannerEntity(event, detail).id)
        .observe(*model);
}

// An estimate wins over a level, and with neither a spacer takes the bar's place.
ui::View ContentView::eventPopupRow(const IslandEvent& event, const std::optional<std::string>& detailText,
                                    const std::optional<EventEstimate>& estimate) const {
    const double f = presentation->effectiveScale();
    const ui::ShapeStyle tint = tintStyle(event.tint);
    const bool hasAccessory = event.level || detailText || estimate;
    ui::Views row;
    // With nothing beside the title, this spacer and the one in the last branch centre the symbol
    // and title. With only a detail, the later spacer pushes it to the far end.
    if (!hasAccessory) row.push_back(ui::Spacer(0));
    row.push_back(ui::Image::system(event.systemImage).font(ui::Font::system(13 * f, ui::Weight::bold)).foregroundStyle(tint).frame(ui::width(18 * f)));
    row.push_back(popupTitle(event.title, f));
    if (estimate) {
        const auto self = *this;
        const auto e = *estimate;
        // Ticks come every 0.2 seconds and the linear animation lasts as long, so the bar glides
        // without pausing between ticks.
        row.push_back(ui::TimelineView(ui::TimelineSchedule::periodic(e.start, 0.2), [self, tint, e, f](const ui::TimelineContext& context) {
                          const double fraction = estimatedFraction(e, context.date);
                          return self.progressCapsule(tint, fraction).frame(ui::height(5 * f)).animation(ui::Animation::linear(0.2), fraction);
                      }).frame(ui::maxWidth(ui::infinity)));
    } else if (event.level) {
        row.push_back(progressCapsule(tint, *event.level)
                          .frame(ui::height(5 * f))
                          .animation(ui::Animation::easeOut(0.18), *event.level)
                          .frame(ui::maxWidth(ui::infinity)));
    } else {
        row.push_back(ui::Spacer(0));
    }
    // std::get throws if the style is not a plain colour, so neutral takes its own path; a new
    // tint must either be a plain colour or be handled in the same way.
    if (detailText) {
        // The tint's own opacity carries over: a neutral detail is the primary colour at 0.82 × 0.95.
        const ui::ShapeStyle detailStyle = event.tint == IslandEvent::Tint::neutral ? ui::ShapeStyle(ui::primary.opacity(0.82 * 0.95))
                                                                                    : ui::ShapeStyle(std::get<platform::Color>(tint.value).multipliedAlpha(0.95));
        row.push_back(ui::Text(*detailText).font(ui::Font::system(12 * f, ui::Weight::medium).monospacedDigit()).foregroundStyle(detailStyle));
    }
    return ui::Group(std::move(row));
}

// A missing artist and an empty one are treated alike, so the label never ends in a stray comma.
std::string ContentView::nowPlayingAccessibilityLabel(const NowPlayingState& state) const {
    const std::string artist = state.artist.value_or("");
    return artist.empty() ? state.title : state.title + ", " + artist;
}

ui::View ContentView::nowPlayingReadout(const NowPlayingState& state) const {
    const double f = presentation->effectiveScale();
    // Without an accent from the artwork, the bars use the same blue as the blue event tint.
    const ui::Color accent = state.artworkAccent ? ui::Color(*state.artworkAccent) : ui::Color(0.40, 0.74, 1.00);
    std::vector<ui::Color> palette;
    for (const auto& c : state.artworkPalette) palette.emplace_back(*c);
    const ui::Color shadow(0, 0, 0, 0.35);
    const NotchGeometry& geometry = presentation->geometry.get();
    EqualizerBars bars { accent, state.isPlaying, std::move(palette), 15 };
    bars.frameInterval = EqualizerBars::compactFrameInterval;
    // Artwork and bars have fixed widths and the middle takes the rest. With a physical notch that
    // middle stays empty, as there is no screen behind it; otherwise the track title goes there.
    ui::View readout = ui::HStack(ui::VerticalAlignment::center, 0, {
                           nowPlayingArtwork(state.artwork, 20)
                               .frame(ui::size(20 * f, 20 * f))
                               .clipShape(ui::RoundedRectangle(5 * f, ui::CornerStyle::continuous))
                               .shadow(shadow, 2 * f, 0, 1 * f)
                               .frame(ui::width(48 * f)),
                           geometry.hasPhysicalNotch ? ui::View(ui::Spacer()) : ui::View(CompactIslandTrackTitle { state.title }),
                           std::move(bars)
                               .shadow(shadow, 2 * f, 0, 1 * f)
                               .drawnAloneOverKept()
                               .frame(ui::width(45 * f)),
                       })
                           .padding(ui::Edge::horizontal, 24 * f)
                           .frame(ui::height(geometry.notchRect.height() * f))
                           .frame(ui::maxHeight(ui::infinity), ui::Alignment::bottom);
    if (isCompactHiddenInClearMode()) readout = readout.colorScheme(ui::ColorScheme::dark);
    // The children are hidden from accessibility and replaced by one label, so VoiceOver reads the
    // title and artist as a single item.
    return islandSiriEntity(std::move(readout), IslandNowPlayingEntity(state).id)
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(nowPlayingAccessibilityLabel(state))
        .observe(*model)
        .observe(*presentation);
}

// The image is drawn 6 percent larger than asked, 21.2 points for a size of 20, so the caller's
// clip trims its edges. A missing or null bitmap gives the placeholder.
ui::View ContentView::nowPlayingArtwork(const std::optional<ui::Bitmap>& image, double size) const {
    const double f = presentation->effectiveScale();
    if (!image || image->isNull()) return artworkPlaceholder(size);
    return ui::Image(*image)
        .resizable()
        .aspectRatio(std::nullopt, ui::ContentMode::fill)
        .frame(ui::size(size * 1.06 * f, size * 1.06 * f));
}

// Sets no frame of its own and fills whatever the caller allots; only the note scales with the
// size, 8.4 points for a size of 20.
ui::View ContentView::artworkPlaceholder(double size) const {
    const double f = presentation->effectiveScale();
    return ui::ZStack({
        ui::Rectangle().fill(ui::primary.opacity(0.08)),
        ui::Image::system("music.note").font(ui::Font::system(size * 0.42 * f, ui::Weight::semibold)).foregroundStyle(ui::primary.opacity(0.4)),
    });
}

}

// The expanded now-playing card: the track, its position on the clock's tick, and the player's controls.
#include "Tarnwick/IslandContent/NowPlayingExpandedView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/SystemServicesViews/NowPlayingOutputMenu.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/PlayerCommands.hpp"

namespace tarnwick {

namespace {

// Scaled by the factor only where it is not 1.

ui::View symbolButton(const std::string& symbol, double size, double frame, double opacity, std::function<void()> action, double f) {
    // Font and frame grow with the factor together, so the symbol keeps its proportion to the
    // clickable square. The rectangular content shape makes the whole frame take clicks, not just
    // the symbol's strokes.
    const ui::View label = ui::Image::system(symbol)
                               .font(ui::Font::system(size * f, ui::Weight::medium))
                               .foregroundStyle(ui::primary.opacity(opacity))
                               .frame(ui::size(frame * f, frame * f))
                               .contentShape(ui::Rectangle());
    // Plain, but a disabled button keeps the card's own dimming instead of the style's.
    const ui::ButtonStyle style = [](const ui::ButtonStyleConfiguration& c) { return c.label.opacity(c.isPressed ? 0.6 : 1); };
    return ui::Button(label, std::move(action)).environment<ui::ButtonStyleKey>(style);
}

}

std::string NowPlayingExpandedView::playerLinkLabel(const std::optional<NowPlayingState>& track) {
    if (!track) return "Open Music";
    if (track->bundleIdentifier == "com.spotify.client") return "Open in Spotify";
    if (track->bundleIdentifier == "com.apple.Music") return "Open in Music";
    return "Open player";
}

std::string NowPlayingExpandedView::formatPlaybackTime(double seconds) {
    // Checked before any conversion: past 10^9 s no whole number of seconds is a playing time.
    if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0 || seconds >= 1e9) return "0:00";
    // Rounding comes before the split into minutes and seconds, so 59.6 becomes 60 and prints
    // "1:00", never "0:60". The limit above also keeps the conversion to an integer in range.
    const auto n = static_cast<long long>(std::round(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", n / 60, n % 60);
    return text;
}

double NowPlayingExpandedView::playbackPosition(const NowPlayingState& track, Date now) {
    // The player's state is a snapshot, so a playing track is moved on by the time since it was
    // taken: elapsed 30 stamped 12 seconds ago gives 42, capped at the duration. A track without a
    // positive duration has no cap to run up to and takes the stored value below.
    if (track.isPlaying && track.duration > 0) {
        const double t = now.timeIntervalSince(track.elapsedTimestamp) + track.elapsed;
        // A stamp later than `now` can make the sum negative; the position then stays at the
        // start.
        return t <= 0 ? 0 : std::min(track.duration, t);
    }
    // Only the upper end is limited here. A negative stored value passes through, and `progress`
    // clamps it.
    return std::min(std::max(track.duration, 0.0), track.elapsed);
}

double NowPlayingExpandedView::progress(const NowPlayingState& track, Date now, std::optional<double> scrub) {
    // The drag wins over the clock, so ticks during a drag don't pull the knob away from the
    // pointer. The value needs no clamp because `scrubFraction` has already limited it.
    if (scrub) return *scrub;
    // The floor on the divisor avoids dividing by zero for a track of unknown length. NaN is
    // tested separately since `std::clamp` would not turn it into a usable number.
    const double p = playbackPosition(track, now) / std::max(0.001, track.duration);
    return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}

double NowPlayingExpandedView::scrubFraction(double x, double width) {
    // Written as a negation so that a NaN width is caught along with zero and negative ones,
    // before the division. A bar that has not been laid out yet therefore gives 0.
    if (!(width > 0)) return 0;
    return std::clamp(x / width, 0.0, 1.0);
}

double NowPlayingExpandedView::pixelAlignedWidth(double width, double factor, double displayScale) {
    if (factor == 1) return width;
    if (!(displayScale > 0)) displayScale = 1;
    // Rounds in device pixels, then converts back to points, with at least one pixel so the stroke
    // can't vanish. A width of 0.5 at factor 1.5 on a display of scale 2 is 1.5 pixels, rounded to
    // 2, which gives 1 point.
    return std::max(1.0, std::round(width * factor * displayScale)) / displayScale;
}

// Moves only the knob and the elapsed label, through the state that `scrubberRow` reads. The
// player hears nothing until `scrubEnded`.
void NowPlayingExpandedView::scrubChanged(double x, double width) const { scrubProgress.set(scrubFraction(x, width)); }

void NowPlayingExpandedView::scrubEnded(double x, double width) const {
    const double p = scrubFraction(x, width);
    // The fraction is turned back into seconds: 0.25 of a 200-second track seeks to 50. The place
    // is computed again from the final pointer position, not taken from the last drag change.
    if (track && model) model->media->seek(p * track->duration);
    // Cleared even when there was nothing to seek, since a value left here would hold the scrubber
    // in place and hide the clock's progress.
    scrubProgress.set(std::nullopt);
}

void NowPlayingExpandedView::sendMediaCommand(const std::string& command, const std::string& script) const {
    if (model) sendPlayerCommand(*model->media, command, script);
}

void NowPlayingExpandedView::showOutputMenu() const {
    // The menu's callbacks may run after the card is gone, so they hold the model weakly and do
    // nothing once it has been released. The model itself must be non-null here, as it is
    // dereferenced for the device list.
    std::weak_ptr<IslandViewModel> weak = model;
    NowPlayingOutputMenu::show(
        model->airPlayDevices.get(),
        [weak](const NowPlayingOutputMenu::Device& device) {
            if (auto m = weak.lock()) m->selectAirPlayDevice(device.name);
        },
        [weak] {
            if (auto m = weak.lock()) m->openSoundSettings();
        });
}

ui::View NowPlayingExpandedView::artwork(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::Shape tile = ui::RoundedRectangle(14 * f, ui::CornerStyle::continuous);
    ui::View content;
    // Three cases in order: a usable image, a track without one (a note on its accent colour, or
    // on a default blue), and no track at all (a faint empty tile). A null image counts as
    // missing.
    if (track && track->artwork && !track->artwork->isNull()) {
        content = ui::Image(*track->artwork).resizable().aspectRatio(std::nullopt, ui::ContentMode::fill);
    } else if (track) {
        const ui::Color accent = track->artworkAccent ? ui::Color(*track->artworkAccent) : ui::Color(0.4, 0.74, 1.0);
        content = ui::ZStack({ tile.fill(accent.opacity(0.6)),
                               ui::Image::system("music.note").font(ui::Font::system(28 * f, ui::Weight::semibold)).foregroundStyle(ui::Color::white) });
    } else {
        content = tile.fill(ui::primary.opacity(0.08));
    }
    std::weak_ptr<IslandViewModel> weak = model;
    const std::string link = playerLinkLabel(track);
    // The frame comes before the clip, so an image filling the square is cut to the rounded tile.
    // The same shape is used for the border and the tap area, which keeps all three edges
    // together.
    return content.frame(ui::size(62 * f, 62 * f))
        .clipShape(tile)
        .overlay(tile.stroke(ui::primary.opacity(0.18), pixelAlignedWidth(0.5, f, env.get<ui::DisplayScaleKey>())))
        .contentShape(tile)
        .onTapGesture([weak] {
            if (auto m = weak.lock()) m->openNowPlayingApp();
        })
        .help(link)
        .accessibilityLabel(link)
        .accessibilityAddTraits(ui::AccessibilityTraits::isButton());
}

ui::View NowPlayingExpandedView::titles(double f) const {
    ui::Views lines { ui::Text(track ? track->title : std::string("Not Playing")).font(ui::Font::system(18 * f, ui::Weight::semibold)).lineLimit(1) };
    if (track && track->artist && !track->artist->empty())
        lines.push_back(ui::Text(*track->artist).font(ui::Font::system(14 * f)).foregroundStyle(ui::primary.opacity(0.75)).lineLimit(1));
    return ui::VStack(ui::HorizontalAlignment::leading, 3 * f, std::move(lines));
}

ui::View NowPlayingExpandedView::placeholderScrubberRow(double f) const {
    // Uses the same label widths, spacing and 13-point bar height as `scrubberRow`, so the card
    // doesn't shift when a track appears. It is hidden from accessibility because its dashes carry
    // no information.
    return ui::HStack(ui::VerticalAlignment::center, 11 * f, {
                                                             ui::Text("-:--").frame(ui::width(36 * f), ui::Alignment::leading),
                                                             ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.24)).frame(ui::height(6 * f)).frame(ui::height(13 * f)),
                                                             ui::Text("--:--").frame(ui::width(36 * f), ui::Alignment::trailing),
                                                         })
        .accessibilityHidden(true);
}

ui::View NowPlayingExpandedView::scrubberRow(double f) const {
    // Requires a track and a model; `body` calls this only when a track is present.
    const NowPlayingState& t = *track;
    // Reading both the clock and the drag state here ties the row to them: a tick or a pointer
    // move gives a new fraction for the bar and the elapsed label alike.
    const double p = progress(t, model->clock.now.get(), scrubProgress.get());
    const NowPlayingExpandedView self = *this;
    const ui::View bar = ui::GeometryReader([self, p, f](const ui::GeometryProxy& proxy) {
        // The proxy reports the scaled width, while the scrub arithmetic works unscaled. A bar 300
        // wide at factor 1.5 becomes 200, and a pointer at 150 becomes 100, so the fraction is
        // 0.5. Width and pointer must be converted together or the seek would land in the wrong
        // place.
        const double w = f == 1 ? proxy.size().width : proxy.size().width / f;
        const auto toUnscaled = [f](double x) { return f == 1 ? x : x / f; };
        // Both sizes are computed unscaled, then scaled. With a width of 200 and a fraction of
        // 0.25 the fill is 50 long and the 13-point knob is offset by 43.5, which centres it on
        // the fill's end. Near the start the fill keeps a minimum of 5 and the knob stops at
        // offset 0.
        const ui::View stack = ui::ZStack(ui::Alignment::leading, {
                                              ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.24)).frame(ui::height(6 * f)),
                                              ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.86)).frame(ui::size(scaled(std::max(5.0, w * p), f), 6 * f)),
                                              ui::Circle()
                                                  .fill(ui::primary)
                                                  .frame(ui::size(13 * f, 13 * f))
                                                  .shadow(ui::Color(0, 0, 0, 0.3), 2 * f, 0, 1 * f)
                                                  .offset(scaled(std::max(0.0, w * p - 6.5), f), 0),
                                          });
        // The negative inset widens the touch area by 10 points on each side, as the bar is thin.
        // The drag's minimum distance of 0 makes a plain click count as a drag, so clicking the
        // bar seeks too.
        return stack.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading)
            .contentShape(ui::Rectangle().inset(-10 * f))
            .gesture(ui::DragGesture(0).onChanged([self, w, toUnscaled](const ui::GestureValue& v) { self.scrubChanged(toUnscaled(v.location.x), w); })
                         .onEnded([self, w, toUnscaled](const ui::GestureValue& v) { self.scrubEnded(toUnscaled(v.location.x), w); }))
            .accessibilityIdentifier("now-playing-scrubber");
    });
    // The left label is derived from the fraction, not from the clock, so it previews the target
    // time during a drag.
    return ui::HStack(ui::VerticalAlignment::center, 11 * f, {
                                                                 ui::Text(formatPlaybackTime(t.duration * p)).frame(ui::width(36 * f), ui::Alignment::leading),
                                                                 bar.frame(ui::height(13 * f)),
                                                                 ui::Text(formatPlaybackTime(t.duration)).frame(ui::width(36 * f), ui::Alignment::trailing),
                                                             });
}

ui::View NowPlayingExpandedView::controlsRow(double f) const {
    const auto self = *this;
    std::weak_ptr<IslandViewModel> weak = model;
    const bool playing = track && track->isPlaying;
    // The lambda captures by reference but is used only while this function runs. The button's
    // action outlives it, so that one copies the card and the two command pointers, which must
    // point to string literals or other lasting storage.
    const auto transport = [&](const std::string& symbol, double size, double frame, const char* command, const char* script, bool enabled) {
        return symbolButton(symbol, size, frame, 1, [self, command, script] { self.sendMediaCommand(command, script); }, f)
            .opacity(enabled ? 1.0 : 0.35)
            .disabled(!enabled)
            .accessibilityLabel(symbol == "backward.fill" ? "Previous" : symbol == "forward.fill" ? "Next" : playing ? "Pause" : "Play");
    };
    const std::string link = playerLinkLabel(track);
    const std::string output = model->outputDeviceName.get();
    // Previous and next are disabled without a track, while play stays enabled so that playback
    // can be started from an empty card. The two spacers keep the transport group between the
    // outer buttons, which have equal frames.
    return ui::HStack(ui::VerticalAlignment::center, 0, {
        symbolButton("list.bullet", 16, 30, 0.78, [weak] { if (auto m = weak.lock()) m->openNowPlayingApp(); }, f).help(link).accessibilityLabel(link),
        ui::Spacer(0),
        ui::HStack(ui::VerticalAlignment::center, 26 * f, {
            transport("backward.fill", 20, 34, "previousTrack", "previous track", track.has_value()),
            transport(playing ? "pause.fill" : "play.fill", 26, 42, "togglePlayPause", "playpause", true),
            transport("forward.fill", 20, 34, "nextTrack", "next track", track.has_value()),
        }),
        ui::Spacer(0),
        symbolButton("airplayaudio", 16, 30, 0.78, [self] { self.showOutputMenu(); }, f)
            .help(output)
            .accessibilityLabel("Audio Output")
            .onAppear([weak] { if (auto m = weak.lock()) m->refreshAirPlayDevices(); }),
    });
}

ui::View NowPlayingExpandedView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const auto self = *this;
    ui::Views header { artwork(env), titles(f), ui::Spacer(8 * f) };
    // The equalizer moves only while the track plays and this page is shown, so a hidden page
    // doesn't animate.
    if (track) header.push_back(EqualizerBars { dark ? ui::Color::white : ui::Color::black, track->isPlaying && isActive, {}, 20 * f });
    // Wrapping just the scrubber limits the clock's ticks to this row instead of the whole card.
    // The pointer addresses the clock but shares ownership of the model, so the clock stays alive
    // as long as the row observes it.
    ui::View scrubber = track ? ui::View(Observing<IslandClock>(std::shared_ptr<IslandClock>(model, &model->clock), [self, f] { return self.scrubberRow(f); }))
                              : placeholderScrubberRow(f);
    scrubber = scrubber.font(ui::Font::system(12 * f).monospacedDigit()).foregroundStyle(ui::primary.opacity(0.78));
    std::weak_ptr<IslandViewModel> weak = model;
    // Read from the model rather than from `track`, and left empty when nothing plays, so starting
    // or stopping a player also counts as a change.
    const auto player = model->nowPlaying.get() ? model->nowPlaying.get()->bundleIdentifier : std::nullopt;
    ui::View card = ui::VStack(ui::HorizontalAlignment::leading, 14 * f, { ui::HStack(ui::VerticalAlignment::center, 14 * f, std::move(header)), scrubber, controlsRow(f) })
                        .padding(EdgeInsets { 14 * f, 18 * f, 12 * f, 18 * f })
                        .foregroundStyle(ui::primary)
                        .shadow(dark ? ui::Color(0, 0, 0, 0.32) : ui::Color(1, 1, 1, 0.62), 1.5 * f)
                        // Another player may offer other outputs; the first value is the appearance's.
                        .onChange(player, [weak] {
                            if (auto m = weak.lock()) m->refreshAirPlayDevices();
                        });
    // The Siri entity is built from the track, so the card is returned without one when there is
    // none.
    if (!track) return card;
    return islandSiriEntity(std::move(card), IslandNowPlayingEntity(*track).id, isActive);
}

}

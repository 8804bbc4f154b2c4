/*
 * Draws the playing track in a wide or a compact layout and turns presses, drags and taps into
 * player commands. body reads the view model, puts the smaller views together and observes the
 * model, so playback data is read again at each build and not stored here. What the pieces show of
 * the track passes through track(), which decides whether there is one. The one state the widget
 * owns is scrubProgress: a drag on the bar writes a fraction into it, progressRow draws from that
 * fraction, and the end of the drag seeks through model->media.
 */
#include "Tarnwick/Glances/NowPlayingWidget.hpp"

#include <algorithm>

#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/PlayerCommands.hpp"

namespace tarnwick {

// Returns a copy, so a caller works on one fixed state even if the view model publishes another.
// The views take an empty result as nothing playing: "Not Playing" as title, dimmed skip buttons
// and, when wide, the placeholder row.
std::optional<NowPlayingState> NowPlayingWidget::track() const {
    const auto& state = model->nowPlaying.get();
    if (!state || state->title.empty()) return std::nullopt;
    return state;
}

std::string NowPlayingWidget::subtitle(const NowPlayingState& track) {
    if (track.artist) return *track.artist;
    return track.album.value_or("");
}

// The symbol shows what a press will do, not the present state; without a track it is the play
// symbol.
std::string NowPlayingWidget::playPauseSymbol(const std::optional<NowPlayingState>& track) {
    return track && track->isPlaying ? "pause.fill" : "play.fill";
}

void NowPlayingWidget::sendCommand(const std::string& command, const std::string& script) const {
    sendPlayerCommand(*model->media, command, script);
}

void NowPlayingWidget::showOutputDevices() const {
    if (!showOutputMenu) return;
    // The menu's callbacks run whenever the user picks something, possibly after the widget has
    // gone. The weak pointer keeps an open menu from holding the view model alive, and a pick made
    // after that does nothing.
    const std::weak_ptr<IslandViewModel> weak = model;
    showOutputMenu(
        model->airPlayDevices.get(),
        [weak](const Device& device) {
            if (const auto m = weak.lock()) m->selectAirPlayDevice(device.name);
        },
        [weak] {
            if (const auto m = weak.lock()) m->openSoundSettings();
        });
}

void NowPlayingWidget::openPlayer() const { model->openNowPlayingApp(); }

void NowPlayingWidget::refreshDevices() const { model->refreshAirPlayDevices(); }

// Uses the same conversion as scrubEnded, so the place shown during a drag is the place the seek
// goes to. Change both together.
double NowPlayingWidget::scrubChanged(const ui::GestureValue& value, double width, double factor) const {
    return scrubFraction(value.location.x, width, factor);
}

// The fraction is multiplied by the duration to get a position: a drag ended at 0.25 of a track
// with a duration of 200 seeks to 50.
void NowPlayingWidget::scrubEnded(const ui::GestureValue& value, double width, double factor, double duration) const {
    model->media->seek(scrubFraction(value.location.x, width, factor) * duration);
}

ui::View NowPlayingWidget::artworkTile(double size, double cornerRadius, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto t = track();
    // The artwork can be absent or present but null, and both count as no artwork. The same test
    // decides the content and the shadow, so the plain tile casts none.
    const bool hasArtwork = t && t->artwork && !t->artwork->isNull();
    const ui::Shape tile = ui::RoundedRectangle(glanceScaled(cornerRadius, pt), ui::CornerStyle::continuous);
    // Fill mode without an aspect ratio of its own lets a picture that is not square spill over
    // the tile. The frame and the clip that follow cut it to the rounded square, so they have to
    // come after it in this order.
    const ui::View content = hasArtwork ? ui::View(ui::Image(*t->artwork).resizable().aspectRatio(std::nullopt, ui::ContentMode::fill))
                                        : tile.fill(ui::primary.opacity(0.08));
    // The shadow is applied after the clip, because a clip applied later would cut the shadow
    // away. The tile is hidden from accessibility since it adds nothing to the title, which is
    // read out anyway.
    return content.frame(ui::size(glanceScaled(size, pt), glanceScaled(size, pt)))
        .clipShape(tile)
        .overlay(tile.strokeBorder(ui::primary.opacity(0.12), glanceHairline(0.5, pt)))
        .shadow(ui::Color(0, 0, 0, hasArtwork ? 0.18 : 0), glanceScaled(6, pt), 0, glanceScaled(3, pt))
        .accessibilityHidden(true);
}

ui::View NowPlayingWidget::titleBlock(double titleSize, double subtitleSize, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto t = track();
    ui::Views lines { ui::Text(t ? t->title : std::string("Not Playing"))
                          .font(glanceFont(titleSize, ui::Weight::semibold, pt))
                          .tracking(glanceScaled(-0.2, pt))
                          .foregroundStyle(glancePrimaryInk(scheme))
                          .lineLimit(1) };
    // An empty subtitle adds no line at all, so the title does not sit above a blank row.
    if (const std::string sub = t ? subtitle(*t) : std::string(); !sub.empty())
        lines.push_back(ui::Text(sub).font(glanceFont(subtitleSize, ui::Weight::regular, pt)).foregroundStyle(glanceSecondaryInk(scheme)).lineLimit(1));
    return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), std::move(lines));
}

ui::View NowPlayingWidget::transportControls(bool compact, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto t = track();
    // The button actions run long after this call returns, so they hold a copy of the widget and
    // not this, which may be a temporary value.
    const NowPlayingWidget self = *this;
    // The action keeps command and script as bare pointers. That works because the three calls
    // below pass string literals, which live as long as the program; the text of a temporary
    // string would be gone by the time of the press.
    const auto button = [&](const std::string& symbol, double size, const char* command, const char* script, bool enabled,
                            const std::string& name) {
        const ui::View label = ui::Image::system(symbol)
                                   .font(glanceFont(size, ui::Weight::bold, pt))
                                   .foregroundStyle(glancePrimaryInk(scheme))
                                   .opacity(enabled ? 1.0 : 0.35)
                                   .frame(ui::size(glanceScaled(30, pt), glanceScaled(30, pt)))
                                   .contentShape(ui::Rectangle());
        // Dimmed here rather than disabled, which would dim it a second time through the button style.
        return ui::View(GlanceWidgetButton { label, [self, command, script, enabled] {
                            if (enabled) self.sendCommand(command, script);
                        } })
            .help(name)
            .accessibilityLabel(name);
    };
    const bool playing = t && t->isPlaying;
    // Previous and next need a track, but play/pause stays enabled without one, so a press can
    // still ask the player to start. Its spoken name follows isPlaying in the same way as its
    // symbol.
    return ui::HStack(ui::VerticalAlignment::center, glanceScaled(compact ? 14 : 22, pt), {
        button("backward.fill", compact ? 13 : 15, "previousTrack", "previous track", t.has_value(), "Previous"),
        button(playPauseSymbol(t), compact ? 19 : 22, "togglePlayPause", "playpause", true, playing ? "Pause" : "Play"),
        button("forward.fill", compact ? 13 : 15, "nextTrack", "next track", t.has_value(), "Next"),
    });
}

ui::View NowPlayingWidget::outputButton(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const ui::View label = ui::Image::system("airplayaudio")
                               .font(glanceFont(11, ui::Weight::semibold, pt))
                               .foregroundStyle(glancePrimaryInk(scheme).opacity(0.85))
                               .frame(ui::size(glanceScaled(26, pt), glanceScaled(26, pt)))
                               .background(ui::Circle().fill(ui::primary.opacity(0.09)))
                               .contentShape(ui::Circle());
    const NowPlayingWidget self = *this;
    const std::string device = model->outputDeviceName.get();
    return ui::View(GlanceWidgetButton { label, [self] { self.showOutputDevices(); } }).help(device).accessibilityLabel("Output: " + device);
}

ui::View NowPlayingWidget::artworkGlow(const ui::Environment& env) const {
    const auto t = track();
    // Without artwork there is no glow, even if the state carries an accent colour; with artwork
    // but no accent the glow is blue.
    if (!t || !t->artwork || t->artwork->isNull()) return ui::View();
    const auto pt = env.get<IslandLayoutScaleKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const ui::Color base = t->artworkAccent ? ui::Color(*t->artworkAccent) : glanceBlue;
    const ui::Color colour = base.opacity(dark ? 0.26 : 0.16);
    // The centre follows the artwork tile: at the left and half way down when wide, in the upper
    // left quarter when compact. Moving the tile in body means moving these points too.
    const ui::RadialGradient glow { ui::Gradient::colors({ colour, ui::Color::clear }),
                                    isWide ? ui::UnitPoint { 0.2, 0.5 } : ui::UnitPoint { 0.25, 0.25 }, 0,
                                    glanceScaled(isWide ? 150 : 110, pt) };
    // The glow is decoration and takes no clicks, so they reach the tap gesture of the widget.
    return ui::Rectangle().fill(glow).allowsHitTesting(false);
}

ui::View NowPlayingWidget::progressRow(const NowPlayingState& t, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    // The dragged fraction goes in beside the clock's time, so one result supplies the bar's fill,
    // the elapsed time and the remaining time, and the three agree during a drag.
    const auto p = playbackProgress(t, model->clock.now.get(), scrubProgress.get());
    const NowPlayingWidget self = *this;
    const double duration = t.duration;
    const double f = pt.factor;
    const auto tint = ui::primary.opacity(dark ? 0.14 : 0.10);
    const ui::Color fillInk = glancePrimaryInk(scheme).opacity(0.85);
    const double fraction = p.fraction;
    // The closure runs at layout time, when this function has already returned. It therefore
    // captures by value, and the numbers it needs are copied into locals above instead of being
    // read through t.
    const ui::View bar = ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        // Layout reports scaled points, while the drag methods expect unscaled ones. The lower
        // limit of 1 keeps a bar not yet laid out from passing on a width of zero. The fill below
        // is at least 4 points: on a bar of 200, a fraction of 0.01 would give 2 and is drawn as
        // 4, while 0.5 gives 100.
        const double w = std::max(1.0, unscaled(proxy.size().width, f));
        const ui::View stack = ui::ZStack(ui::Alignment::leading, {
            ui::Capsule(ui::CornerStyle::continuous).fill(tint),
            ui::Capsule(ui::CornerStyle::continuous).fill(fillInk).frame(ui::width(scaled(std::max(4.0, w * fraction), f))),
        });
        // The state goes back to none when the drag ends or is cancelled, so a lost end never freezes the bar.
        const ui::Gesture drag = ui::DragGesture(0)
                                     .updating(self.scrubProgress, [self, w, f](const ui::GestureValue& v, std::optional<double>& state) {
                                         state = self.scrubChanged(v, w, f);
                                     })
                                     .onEnded([self, w, f, duration](const ui::GestureValue& v) { self.scrubEnded(v, w, f, duration); });
        // The bar is only 4 points high, which is hard to hit. The negative inset widens the area
        // that takes the drag by 8 on each side, so 4 + 8 + 8 = 20 points in height, without
        // moving the views around it.
        return stack.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading)
            .contentShape(ui::Rectangle().inset(-scaled(8, f)))
            .gesture(drag)
            .accessibilityIdentifier("now-playing-progress-bar");
    });
    const std::string shown = playbackTimeText(p.shownElapsed);
    return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(5, pt), {
               bar.frame(ui::height(glanceScaled(4, pt))),
               ui::HStack(ui::VerticalAlignment::center, {
                   ui::Text(shown),
                   ui::Spacer(glanceScaled(4, pt)),
                   ui::Text("-" + playbackTimeText(p.remaining)),
               }).font(glanceFont(10, ui::Weight::medium, pt).monospacedDigit()).foregroundStyle(glanceSecondaryInk(scheme)),
           })
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(shown + " of " + playbackTimeText(duration));
}

// Repeats the spacing, bar height and font of progressRow, so the layout does not jump when a
// track starts. A change of these sizes in one has to be made in the other.
ui::View NowPlayingWidget::progressPlaceholder(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(5, pt), {
               ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(dark ? 0.14 : 0.10)).frame(ui::height(glanceScaled(4, pt))),
               ui::HStack(ui::VerticalAlignment::center, {
                   ui::Text("-:--"),
                   ui::Spacer(glanceScaled(4, pt)),
                   ui::Text("--:--"),
               }).font(glanceFont(10, ui::Weight::medium, pt).monospacedDigit()).foregroundStyle(glanceSecondaryInk(scheme)),
           })
        .accessibilityHidden(true);
}

ui::View NowPlayingWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto t = track();
    ui::View content;
    if (isWide) {
        // Three cases: no track gives the placeholder, a track with a duration above zero gives
        // the live row, and a track without one leaves this empty. Only the live row observes the
        // clock here, as it is the piece that shows passing time.
        ui::View progress;
        if (!t) progress = progressPlaceholder(env);
        else if (t->duration > 0) progress = progressRow(*t, env).observe(model->clock);
        ui::Views column {
            ui::HStack(ui::VerticalAlignment::top, glanceScaled(8, pt), { titleBlock(14, 12, env), ui::Spacer(0), outputButton(env) }),
            ui::Spacer(glanceScaled(4, pt)),
            transportControls(false, env).frame(ui::maxWidth(ui::infinity)),
            ui::Spacer(glanceScaled(4, pt)),
        };
        // A track of unknown length has no progress row, so the spacer meant to separate it goes
        // as well and the column ends with the transport buttons. The test is written as not above
        // zero so that it also catches a duration that is not a number.
        if (t && !(t->duration > 0)) column.pop_back();
        else column.push_back(progress);
        content = ui::HStack(ui::VerticalAlignment::center, glanceScaled(14, pt), {
            artworkTile(104, 16, env),
            ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column)),
        });
    } else {
        // The compact layout has no progress row and so no seeking.
        content = ui::VStack(ui::HorizontalAlignment::leading, 0, {
            ui::HStack(ui::VerticalAlignment::top, 0, { artworkTile(44, 10, env), ui::Spacer(0), outputButton(env) }),
            ui::Spacer(glanceScaled(6, pt)),
            titleBlock(13, 11, env),
            ui::Spacer(glanceScaled(6, pt)),
            transportControls(true, env).frame(ui::maxWidth(ui::infinity)),
        });
    }
    const NowPlayingWidget self = *this;
    // The appear and change handlers hold the view model weakly and do nothing once it is gone.
    const std::weak_ptr<IslandViewModel> weak = model;
    const auto& state = model->nowPlaying.get();
    // Read from the raw state and not from track(), so a player that reports an empty title still
    // counts as the same player, and a gap between titles does not look like a change of player.
    const std::optional<std::string> player = state ? state->bundleIdentifier : std::nullopt;
    // The frame fills the space offered and the content shape makes all of it take the tap, the
    // empty parts between the views included.
    return content.padding(glanceScaled(isWide ? 14 : 12, pt))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .background(artworkGlow(env))
        .contentShape(ui::Rectangle())
        .onTapGesture([self] { self.openPlayer(); })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(t ? "Now playing: " + t->title : std::string("Not playing"))
        .accessibilityAction(t ? "Open player" : "Open Music", [self] { self.openPlayer(); })
        .onAppear([weak] {
            if (const auto m = weak.lock()) m->refreshAirPlayDevices();
        })
        // Another player may offer other outputs; a new track under the same player does not.
        .onChange(player, [weak] {
            if (const auto m = weak.lock()) m->refreshAirPlayDevices();
        })
        .observe(*model);
}

}

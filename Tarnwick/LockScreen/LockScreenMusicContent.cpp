#include "Tarnwick/LockScreen/LockScreenMusicContent.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Foundation/Text.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/TimelineView.hpp"

namespace tarnwick {

namespace {

ui::View lockScreenSymbol(const std::string& name, double size, ui::Weight weight = ui::Weight::regular) {
    return ui::Image::system(name).font(ui::Font::system(size, weight));
}

}

double LockScreenMusicContent::shownDuration(const NowPlayingState& track) {
    return std::isfinite(track.duration) && track.duration >= 0 ? track.duration : 0;
}

double LockScreenMusicContent::currentElapsed(const NowPlayingState& track, Date now) {
    double e;
    if (track.isPlaying && track.duration > 0)
        e = std::min(std::max(0.0, track.elapsed + now.timeIntervalSince(track.elapsedTimestamp)), track.duration);
    else
        e = std::min(track.elapsed, track.duration > 0 ? track.duration : 0.0);
    if (!std::isfinite(e)) return 0;
    return std::clamp(e, 0.0, shownDuration(track));
}

double LockScreenMusicContent::volumeFraction(double volume, bool isMuted) {
    if (isMuted || !std::isfinite(volume)) return 0;
    return std::clamp(volume, 0.0, 1.0);
}

std::string LockScreenMusicContent::timeText(double seconds) {
    const long total = seconds > 0 && std::isfinite(seconds) ? long(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

ui::View LockScreenMusicContent::levelBar(double fraction) {
    return ui::GeometryReader([fraction](const ui::GeometryProxy& proxy) -> ui::View {
        return ui::ZStack(ui::Alignment::leading, {
            ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::Color::white.opacity(0.24))),
            ui::Capsule(ui::CornerStyle::continuous)
                .fill(ui::ShapeStyle(ui::Color::white.opacity(0.86)))
                .frame(ui::width(fraction * proxy.size().width)),
        });
    });
}

std::string LockScreenMusicContent::routeSymbol(const std::string& outputDeviceName) {
    return text::localizedCaseInsensitiveContains(outputDeviceName, "Mac") ? "laptopcomputer" : "airplayaudio";
}

std::string LockScreenMusicContent::spokenLabel(const NowPlayingState& track) {
    std::string label = std::string(track.isPlaying ? "Playing" : "Paused") + ", " + track.title;
    if (track.artist) label += ", " + *track.artist;
    return label;
}

std::string LockScreenMusicContent::spokenValue(const NowPlayingState& track, Date now, double fraction) {
    return timeText(currentElapsed(track, now)) + " of " + timeText(shownDuration(track)) + ", system volume "
         + std::to_string(int(fraction * 100)) + " percent";
}

ui::View LockScreenMusicContent::body(const ui::Environment&) const {
    if (!model) return ui::EmptyView();
    const Date now = model->clock.now.get();
    const double e = currentElapsed(track, now);
    const double d = shownDuration(track);
    const bool muted = model->isMuted.get();
    const double volume = volumeFraction(model->volume.get(), muted);

    const ui::View artwork =
        (track.artwork ? ui::View(ui::Image(*track.artwork).resizable().scaledToFill())
                       : ui::View(ui::RoundedRectangle(10, ui::CornerStyle::continuous)
                                      .fill(ui::ShapeStyle(ui::Color::white.opacity(0.1)))
                                      .overlay(lockScreenSymbol("music.note", 23))))
            .frame(ui::size(52, 52))
            .clipShape(ui::RoundedRectangle(10, ui::CornerStyle::continuous))
            .accessibilityHidden();
    ui::Views titles { ui::Text(ui::verbatim, track.title).font(ui::Font::system(14, ui::Weight::semibold)).lineLimit(1) };
    if (track.artist && !track.artist->empty())
        titles.push_back(ui::Text(ui::verbatim, *track.artist)
                             .font(ui::Font::system(12.5, ui::Weight::medium))
                             .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.8)))
                             .lineLimit(1));
    const ui::View header = ui::HStack(ui::VerticalAlignment::center, 12, {
        artwork,
        ui::VStack(ui::HorizontalAlignment::leading, 2, std::move(titles)).frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
        ui::View(EqualizerBars { ui::Color::white.opacity(0.9), isVisible && track.isPlaying, {}, 15 })
            .frame(ui::size(26, 20))
            .accessibilityHidden(),
    });
    const double progress = std::isfinite(track.duration) && track.duration > 0 ? e / track.duration : 0;
    const ui::View progressRow = ui::HStack(ui::VerticalAlignment::center, 8, {
                                     ui::Text(ui::verbatim, timeText(e)).frame(ui::width(30), ui::Alignment::leading),
                                     levelBar(progress).frame(ui::height(3)),
                                     ui::Text(ui::verbatim, "\u2212" + timeText(std::max(0.0, d - e))).frame(ui::width(36), ui::Alignment::trailing),
                                 })
                                     .font(ui::Font::system(10.5, ui::Weight::medium).monospacedDigit())
                                     .frame(ui::height(12));
    const ui::View transport = ui::HStack(ui::VerticalAlignment::center, {
                                   lockScreenSymbol("shuffle", 15, ui::Weight::medium),
                                   ui::Spacer(),
                                   lockScreenSymbol("backward.fill", 20),
                                   ui::Spacer(),
                                   lockScreenSymbol(track.isPlaying ? "pause.fill" : "play.fill", 26, ui::Weight::medium).frame(ui::width(32)),
                                   ui::Spacer(),
                                   lockScreenSymbol("forward.fill", 20),
                                   ui::Spacer(),
                                   lockScreenSymbol(routeSymbol(model->outputDeviceName.get()), 15, ui::Weight::medium),
                               })
                                   .padding(ui::Edge::horizontal, 8)
                                   .frame(ui::height(36))
                                   .accessibilityHidden();
    const ui::View volumeRow = ui::HStack(ui::VerticalAlignment::center, 10, {
                                   ui::Image::system(muted ? "speaker.slash.fill" : "speaker.fill").frame(ui::width(14)),
                                   levelBar(volume).frame(ui::height(3)),
                                   ui::Image::system("speaker.wave.2.fill").frame(ui::width(16)),
                               })
                                   .font(ui::Font::system(10, ui::Weight::medium))
                                   .padding(ui::Edge::horizontal, 4)
                                   .frame(ui::height(12))
                                   .accessibilityHidden();
    return ui::VStack(ui::HorizontalAlignment::center, 10, { header, progressRow, transport, volumeRow })
        .padding(14)
        .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.94)))
        .shadow(ui::Color::black.opacity(0.2), 1)
        .accessibilityElement(ui::AccessibilityChildBehavior::combine)
        .accessibilityLabel(spokenLabel(track))
        .accessibilityValue(spokenValue(track, now, volume))
        .observe(*model)
        .observe(model->clock);
}

ui::Color LockScreenFaceUnlockContent::toneColor(FaceUnlockService::LockScreenStatus::Tone tone) {
    using Tone = FaceUnlockService::LockScreenStatus::Tone;
    switch (tone) {
    case Tone::success: return ui::Color(0.30, 0.86, 0.47);
    case Tone::attention: return ui::Color(1.00, 0.74, 0.32);
    case Tone::neutral:
    case Tone::working: break;
    }
    return ui::Color::white.opacity(0.94);
}

ui::View LockScreenFaceUnlockContent::body(const ui::Environment&) const {
    ui::Views badge;
    if (status.isScanning) badge.push_back(LockScreenScanRing { isVisible });
    badge.push_back(ui::Image::system(status.symbol)
                        .font(ui::Font::system(symbolSize(status.isScanning)))
                        .foregroundStyle(ui::ShapeStyle(toneColor(status.tone)))
                        .symbolEffect(ui::SymbolEffect::pulse, status.isScanning && isVisible)
                        .id(status.symbol));
    return ui::VStack(ui::HorizontalAlignment::leading, 0, {
               ui::ZStack(std::move(badge)).frame(ui::size(46, 46)),
               ui::Spacer(8),
               ui::Text(ui::verbatim, status.title).font(ui::Font::system(14, ui::Weight::semibold)).lineLimit(2).fixedSize(false, true),
               ui::Text(ui::verbatim, status.detail)
                   .font(ui::Font::system(12.5, ui::Weight::medium))
                   .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.8)))
                   .lineLimit(2)
                   .fixedSize(false, true)
                   .padding(ui::Edge::top, 2),
           })
        .padding(16)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
        .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.94)))
        .shadow(ui::Color::black.opacity(0.2), 1)
        .animation(ui::Animation::easeInOut(0.2), status)
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(spokenLabel());
}

double LockScreenScanRing::rotationDegrees(double referenceSeconds) {
    return 360 * std::fmod(referenceSeconds, period) / period;
}

ui::View LockScreenScanRing::body(const ui::Environment&) const {
    return ui::TimelineView(ui::TimelineSchedule::animation(0, !isAnimating), [](const ui::TimelineContext& context) -> ui::View {
               const double degrees = rotationDegrees(context.date.timeIntervalSinceReferenceDate());
               return ui::ZStack({
                   ui::Circle().stroke(ui::ShapeStyle(ui::Color::white.opacity(0.14)), platform::StrokeStyle { 2.5, platform::LineCap::butt }),
                   ui::Circle()
                       .trim(0, 0.28)
                       .stroke(ui::ShapeStyle(ui::Color::white.opacity(0.85)), platform::StrokeStyle { 2.5, platform::LineCap::round })
                       .rotationEffect(ui::Angle::degrees(degrees)),
               });
           })
        .accessibilityHidden();
}

}

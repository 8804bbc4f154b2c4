/*
 * Builds the now-playing detail from values handed in, with no clock: the position moves only when
 * the view is built again with a new elapsed. showsProgress is the gate for everything about time,
 * because it proves that elapsed and duration exist and that the duration is above zero. The
 * fraction, the remaining time and the progress line in body all check it before they read either
 * value. Buttons call the given actions directly, and the only state kept here is the play
 * button's hover.
 */
#include "Tarnwick/EdgeDock/EdgeDockNowPlayingDetail.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

platform::Color EdgeDockNowPlayingDetail::accent(bool dark) {
    // The light scheme has its own fixed, deeper colour; only the dark one takes the shared pink.
    return dark ? EdgeDockColor::pink().resolved(true) : platform::Color::rgb(0.85, 0.1, 0.35);
}

std::string EdgeDockNowPlayingDetail::timeText(double seconds) {
    // Not a number or beyond a whole number's range: clamped, never converted out of range.
    const double whole = std::isfinite(seconds) ? std::floor(std::clamp(seconds, 0.0, 2e9)) : 0.0;
    // The upper bound of 2e9 fits a 32-bit int. 65.9 gives 65 and reads "1:05"; a negative time
    // reads "0:00", and so does an infinite one, which is replaced by 0 and not by the bound.
    const int s = static_cast<int>(whole);
    return formatted("%d:%02d", s / 60, s % 60);
}

double EdgeDockNowPlayingDetail::progressFraction() const {
    if (!showsProgress()) return 0;
    // 30 of 120 seconds gives 0.25, and 130 of 120 is held at 1. Not-a-number is tested first
    // because clamp would pass it through, for instance when both values are infinite.
    const double f = *elapsed / *duration;
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

std::string EdgeDockNowPlayingDetail::remainingText() const {
    if (!showsProgress()) return "-0:00";
    // A position past the end counts as nothing left and reads "-0:00". At 65 of 200 seconds it
    // reads "-2:15".
    return "-" + timeText(std::max(*duration - *elapsed, 0.0));
}

ui::View EdgeDockNowPlayingDetail::body(const ui::Environment& env) const {
    const bool dark = edgeDockDetailIsDark(env);
    const platform::Color tint = accent(dark);
    const auto quiet = edgeDockDetailQuiet(env);
    const auto tile = ui::RoundedRectangle(12, ui::CornerStyle::continuous);
    // The placeholder stretches without limit so that its tinted background fills the whole square
    // set below, not just the area around the symbol.
    ui::View art = artwork ? ui::View(ui::Image(*artwork).resizable()).scaledToFill()
                           : ui::View(ui::Image::system("music.note")).font(ui::Font::system(28, ui::Weight::medium))
                                 .foregroundStyle(ui::ShapeStyle(tint))
                                 .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                 .background(ui::Color(tint.multipliedAlpha(0.14)));
    // Filling lets artwork that is not square spill over the frame, so the clip both trims it and
    // rounds the corners.
    art = art.frame(ui::size(76, 76)).clipShape(tile).accessibilityHidden(true);

    // A missing title, not a stopped player, brings up "Not playing"; a paused track keeps its
    // title.
    std::vector<ui::View> texts { title ? ui::View(ui::Text(*title).font(ui::Font::system(14, ui::Weight::semibold)))
                                        : ui::View(ui::Text("Not playing").font(ui::Font::system(16, ui::Weight::semibold))) };
    texts.front() = texts.front().lineLimit(2);
    if (artist && !artist->empty()) texts.push_back(ui::Text(*artist).font(ui::Font::system(12)).foregroundStyle(quiet).lineLimit(1));

    // canSkip governs both skip buttons together, while play stays enabled. The lambda captures by
    // reference, so it must be used only inside this call of body.
    const auto skip = [&](const char* symbol, const char* label, const std::function<void()>& action) {
        return ui::View(ui::Button(ui::View(ui::Image::system(symbol)).font(ui::Font::system(17)).foregroundStyle(ui::ShapeStyle(ui::primary))
                                       .frame(ui::size(26, 26)).contentShape(ui::Rectangle()),
                                   action))
            .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
            .disabled(!canSkip)
            .opacity(canSkip ? 1 : 0.3)
            .accessibilityLabel(label);
    };
    const auto hover = isPlayHovered.binding();
    // The play triangle is moved one point to the right because its shape looks off-centre in a
    // circle; the pause bars need no shift. The circular content shape matches the visible
    // background.
    ui::View play = ui::View(ui::Button(ui::View(ui::Image::system(isPlaying ? "pause.fill" : "play.fill"))
                                            .font(ui::Font::system(14, ui::Weight::semibold))
                                            .foregroundStyle(ui::ShapeStyle(ui::primary))
                                            .offset(isPlaying ? 0 : 1, 0)
                                            .frame(ui::size(38, 38))
                                            .background(ui::Circle().fill(ui::ShapeStyle(tint.multipliedAlpha(isPlayHovered.get() ? 0.3 : 0.2))))
                                            .contentShape(ui::Circle()),
                                        playPause))
                        .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
                        .onHover([hover](bool h) { hover.set(h); })
                        .accessibilityLabel(isPlaying ? "Pause" : "Play");
    ui::View transport = ui::HStack(ui::VerticalAlignment::center, 18,
                                    { skip("backward.fill", "Previous track", previous), play, skip("forward.fill", "Next track", next) });
    std::vector<ui::View> parts {
        ui::HStack(ui::VerticalAlignment::center, 14,
                   { art, ui::VStack(ui::HorizontalAlignment::leading, 9, { ui::VStack(ui::HorizontalAlignment::leading, 2, texts), transport }),
                     ui::Spacer(0) }),
    };
    // Elapsed and duration are dereferenced freely in this block, which relies on this check.
    // Without a usable duration the whole line is left out.
    if (showsProgress()) {
        const double f = progressFraction();
        // The bar's width is known only at layout, so the reader works out the filled part there:
        // 200 points at 0.25 fill 50. The fraction is captured by value, so the closure does not
        // depend on body's locals.
        ui::View bar = ui::GeometryReader([f](const ui::GeometryProxy& proxy) {
            const double w = proxy.size().width;
            return ui::ZStack(ui::Alignment::leading,
                              { ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.14))).frame(ui::size(w, 4)),
                                ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.85))).frame(ui::size(w * f, 4)) })
                .frame(ui::size(w, 4), ui::Alignment::leading);
        });
        // Fixed widths for the times and equal-width digits keep the bar from changing size as the
        // seconds count. The children are ignored for accessibility, and one label such as "1:05
        // of 3:20" stands for the line.
        parts.push_back(ui::HStack(ui::VerticalAlignment::center, 8,
                                   { ui::Text(timeText(*elapsed)).frame(ui::width(36), ui::Alignment::leading), bar.frame(ui::height(4)),
                                     ui::Text(remainingText()).frame(ui::width(40), ui::Alignment::trailing) })
                            .font(ui::Font::system(10.5).monospacedDigit())
                            .foregroundStyle(quiet)
                            .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                            .accessibilityLabel(timeText(*elapsed) + " of " + timeText(*duration)));
    }
    ui::View row = ui::HStack(ui::VerticalAlignment::center, 9,
                              { ui::View(ui::Image::system("speaker.wave.2.fill")).font(ui::Font::system(12)).foregroundStyle(quiet),
                                ui::Text(output).font(ui::Font::system(12, ui::Weight::medium)).lineLimit(1), ui::Spacer(0),
                                ui::View(ui::Image::system("airplay.audio")).font(ui::Font::system(12)).foregroundStyle(quiet) })
                       .padding(ui::Edge::horizontal, 12)
                       .frame(ui::height(40))
                       .background(ui::RoundedRectangle(12, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.06))));
    // The picker lies over the whole row, whose own symbols and text are plain views without an
    // action. With no picker given, the row just names the output.
    if (outputPicker) row = row.overlay(outputPicker());
    // Containing the children, unlike ignoring them as the progress line does, keeps a control in
    // the overlaid picker reachable by accessibility.
    parts.push_back(row.accessibilityElement(ui::AccessibilityChildBehavior::contain).accessibilityLabel("Audio output, " + output));
    return ui::VStack(ui::HorizontalAlignment::leading, 12, parts);
}

}

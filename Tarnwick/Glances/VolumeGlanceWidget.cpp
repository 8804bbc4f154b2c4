/*
 * Shows the model's output volume and lets a drag or the mute button change it. The body reads
 * level, mute state and device name from the model, then draws a thin bar at the bottom when
 * narrow or fills the tile behind the text when wide. Drags go through setLevel and dragRatio to
 * the audio service, and mute through toggleMute to the model, with an audit note first in both
 * cases. The widget stores no level of its own, so what it draws follows the model rather than the
 * finger.
 */
#include "Tarnwick/Glances/VolumeGlanceWidget.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"

namespace tarnwick {

ui::Color VolumeWidget::accent() {
    static const ui::Color c { 0.35, 0.69, 1.0 };
    return c;
}
ui::Color VolumeWidget::accentDeep() {
    static const ui::Color c { 0.2, 0.53, 0.93 };
    return c;
}

// The negated comparison also catches NaN, which would fail a plain test for negative values and
// pass on into the text and widths. So NaN and -0.5 give 0, and 1.2 gives 1.
double VolumeWidget::level(float volume) {
    const double v = double(volume);
    if (!(v > 0)) return 0;
    return std::min(v, 1.0);
}

std::string VolumeWidget::percentText(float volume) {
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(level(volume) * 100))) + "%";
}

// Mute wins over the level. The other cases go upwards and depend on their order: 0.01 shows no
// wave, 0.2 one, 0.5 two and 0.75 three.
std::string VolumeWidget::symbolName(float volume, bool muted) {
    if (muted) return "speaker.slash.fill";
    const double l = level(volume);
    if (l < 0.02) return "speaker.fill";
    if (l < 0.36) return "speaker.wave.1.fill";
    if (l < 0.7) return "speaker.wave.2.fill";
    return "speaker.wave.3.fill";
}

// x arrives in view points and is unscaled here, while width must already be unscaled. With width
// 200, an unscaled x of 50 gives 0.25, -10 gives 0 and 230 gives 1, so a drag may leave the widget
// at either side. An unusable width gives no value instead of 0, because 0 would silence the
// output.
std::optional<double> VolumeWidget::dragRatio(double x, double width, double factor) {
    if (!(width > 0)) return std::nullopt;
    const double ratio = unscaled(x, factor) / width;
    if (!(ratio > 0)) return 0.0;
    return std::min(ratio, 1.0);
}

// x is written as the gesture delivered it and width unscaled, so dividing the two needn't give
// the ratio shown, which is also clamped.
std::string VolumeWidget::dragDetail(double x, double width, double ratio) {
    return "drag x " + doubleDescription(x) + " of width " + doubleDescription(width) + " \u2192 ratio " + doubleDescription(ratio);
}

void VolumeWidget::setLevel(double x, double width, double factor) const {
    const auto ratio = dragRatio(x, width, factor);
    // Leaves before the audit note, so a drag that can't be measured neither changes the volume
    // nor leaves an entry.
    if (!ratio) return;
    // The audit records the entry and the intent only while it is enabled.
    VolumeAudit::shared().note(VolumeAudit::Kind::glanceWidget, dragDetail(x, width, *ratio));
    model->audio->setVolume(static_cast<float>(*ratio));
}

void VolumeWidget::toggleMute() const {
    VolumeAudit::shared().note(VolumeAudit::Kind::tileAction, "glance widget mute button");
    model->toggleMute();
}

namespace {

// Holds a copy of the widget, which shares the model pointer, and the button's closure takes
// another. The model therefore stays alive as long as the button can be pressed.
struct VolumeMuteButton {
    VolumeWidget widget;
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        const bool muted = widget.model->isMuted.get();
        const ui::View label = ui::Image::system(VolumeWidget::symbolName(widget.model->volume.get(), muted))
                                   .font(glanceFont(12, ui::Weight::semibold, pt))
                                   .foregroundStyle(glancePrimaryInk(scheme).opacity(muted ? 0.55 : 0.9))
                                   .frame(ui::size(glanceScaled(27, pt), glanceScaled(27, pt)))
                                   .background(ui::Circle().fill(ui::primary.opacity(0.08)))
                                   .contentShape(ui::Circle());
        // Names what a press will do, not the present state, for the tooltip and for
        // accessibility.
        const std::string name = muted ? "Unmute" : "Mute";
        const VolumeWidget w = widget;
        return ui::View(GlanceWidgetButton { label, [w] { w.toggleMute(); } }).help(name).accessibilityLabel(name);
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View VolumeWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const float volume = model->volume.get();
    const bool muted = model->isMuted.get();
    const double l = level(volume);
    const std::string percent = percentText(volume);
    // The gesture and button closures hold this copy, not a pointer to the widget, so they don't
    // depend on the lifetime of the object body was called on.
    const VolumeWidget self = *this;
    const std::string device = model->outputDeviceName.get();

    // isWide is captured by its own name because a plain [=] would reach the member through this.
    return ui::GeometryReader([=, isWide = isWide](const ui::GeometryProxy& proxy) -> ui::View {
        const double f = pt.factor;
        // Two units are in use below: fills are computed from the measured, scaled width, while
        // setLevel gets this unscaled width together with f.
        const double tileWidth = unscaled(proxy.size().width, f);
        const auto ease = ui::Animation::easeOut(0.2);
        if (!isWide) {
            const ui::View column = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), {
                HeroNumeral { percent, 35, glancePrimaryInk(scheme).opacity(muted ? 0.4 : 1.0) },
                MicroLabel { muted ? "MUTED" : "VOLUME", 9, ui::Weight::medium, 1.2, muted ? glanceSecondaryInk(scheme) : accent() },
            });
            const double barOpacity = muted ? 0.25 : 1.0;
            const ui::View fill = ui::Rectangle()
                                      .fill(ui::LinearGradient { ui::Gradient::colors({ accent().opacity(barOpacity), accentDeep().opacity(barOpacity) }),
                                                                 ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                                      .frame(ui::width(l * proxy.size().width));
            // The negative inset widens the touch area by 10 on each side, so the bar of 13 can be
            // grabbed over a height of 33. A minimum distance of 0 lets a press set the level
            // without any movement.
            const ui::View bar = ui::ZStack(ui::Alignment::leading, { ui::Rectangle().fill(ui::primary.opacity(0.07)), fill })
                                     .frame(ui::size(proxy.size().width, glanceScaled(13, pt)), ui::Alignment::leading)
                                     .animation(ease, l)
                                     .contentShape(ui::Rectangle().inset(-glanceScaled(10, pt)))
                                     .gesture(ui::DragGesture(0).onChanged([self, tileWidth, f](const ui::GestureValue& v) {
                                         self.setLevel(v.location.x, tileWidth, f);
                                     }))
                                     .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                                     .accessibilityLabel("Volume")
                                     .accessibilityValue(percent);
            // The bottom padding equals the bar height, which keeps the column centred in the
            // space above the bar. It must come before the overlays, or the bar would be lifted
            // with it.
            return column.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                .padding(ui::Edge::bottom, glanceScaled(13, pt))
                .overlay(ui::View(VolumeMuteButton { self }).padding(glanceScaled(7, pt)), ui::Alignment::topTrailing)
                .overlay(bar, ui::Alignment::bottom);
        }
        const double fillWidth = l * proxy.size().width;
        const ui::View fill = ui::Rectangle()
                                  .fill(ui::LinearGradient { ui::Gradient::colors({ accent().opacity(muted ? 0.1 : 0.7), accentDeep().opacity(muted ? 0.07 : 0.6) }),
                                                             ui::UnitPoint::top(), ui::UnitPoint::bottom() })
                                  .frame(ui::width(fillWidth).maxHeight(ui::infinity));
        // The line is 2 wide and moved back by 1, so it straddles the end of the fill: with a fill
        // of 150 at scale 1 it covers 149 to 151.
        const ui::View edge = ui::Rectangle()
                                  .fill(accent().opacity(muted ? 0.25 : 0.7))
                                  .frame(ui::width(glanceScaled(2, pt)).maxHeight(ui::infinity))
                                  .offset(fillWidth - glanceScaled(1, pt), 0);
        // When muted, the word replaces the device name, but the percentage still shows the stored
        // level, only dimmed.
        const ui::View row = ui::HStack(ui::VerticalAlignment::center, {
            ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(3, pt), {
                HeroNumeral { percent, 48, glancePrimaryInk(scheme).opacity(muted ? 0.45 : 1.0) },
                MicroLabel { muted ? "MUTED" : text::uppercased(device), 9.5, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
            }),
            ui::Spacer(glanceScaled(8, pt)),
            VolumeMuteButton { self },
        }).padding(ui::Edge::horizontal, glanceScaled(20, pt));
        return ui::ZStack(ui::Alignment::leading, { fill, edge, row })
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading)
            .animation(ease, l)
            .contentShape(ui::Rectangle())
            .gesture(ui::DragGesture(0).onChanged([self, tileWidth, f, pt](const ui::GestureValue& v) {
                // Taking 5 off the width makes the ratio reach 1 shortly before the right edge: on
                // a tile 305 wide, x = 300 already gives full volume. On tiles of 5 or less
                // dragRatio gives no value and the drag does nothing.
                self.setLevel(v.location.x, tileWidth - 5, f);
            }));
    });
}

}

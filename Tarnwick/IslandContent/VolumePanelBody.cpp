/*
 * Builds the panel that shows the output level and lets the user mute it, drag it or change the
 * output device. Control runs in a loop: the body reads the level and mute state from the model,
 * the mute button and slider call back into mute and slide, and those act on the model or its
 * audio service. Nothing here stores the new level, so the panel shows it once the model's own
 * values change and the body runs again. Both actions write an audit entry before they act.
 */
#include "Tarnwick/IslandContent/VolumePanelBody.hpp"

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/IslandContent/VolumeSliderView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
}

std::string VolumePanelBody::sliderDetail(double level) { return "drag ratio " + doubleDescription(level); }

void VolumePanelBody::mute() const {
    // The audit keeps the entry and marks the intent only while it is enabled.
    VolumeAudit::shared().note(VolumeAudit::Kind::tileAction, "ear panel mute button");
    model->toggleMute();
}

void VolumePanelBody::slide(double level) const {
    // The entry is noted ahead of the change and holds the level as the slider gave it, before the
    // narrowing to float.
    VolumeAudit::shared().note(VolumeAudit::Kind::panelSlider, sliderDetail(level));
    model->audio->setVolume(static_cast<float>(level));
}

ui::View VolumePanelBody::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool muted = model->isMuted.get();
    const double volume = model->volume.get();
    // The button and slider callbacks outlive this call, so they capture a copy of the panel; the
    // copy shares the same model through its shared_ptr.
    const VolumePanelBody self = *this;

    // The badge shows the present state and the mute button the state a click leads to, so the two
    // always carry opposite speaker symbols.
    const ui::View badge = muted ? PanelIconBadge { "speaker.slash.fill", ui::primary.opacity(0.52), 36 }
                                 : PanelIconBadge { "speaker.wave.2.fill", PanelPalette::blue(), 36 };
    // Digits of equal width keep the number from shifting while the level changes during a drag.
    const ui::View percentage = ui::Text(EarSlotView::volumeText(volume))
                                    .font(ui::Font::system(scaled(29, f), ui::Weight::semibold).monospacedDigit())
                                    .foregroundStyle(ui::primary.opacity(0.92));
    const ui::View muteButton = ui::View(PanelCommandButton { muted ? "Unmute" : "Mute",
                                                              muted ? "speaker.wave.2.fill" : "speaker.slash.fill",
                                                              ui::primary.opacity(0.84), [self] { self.mute(); } })
                                    .frame(ui::maxWidth(scaled(86, f)));
    const ui::View levelLine = ui::HStack(ui::VerticalAlignment::firstTextBaseline, 10 * f,
                                          { badge, percentage, ui::Spacer(), muteButton });
    // Muting greys the bar but keeps its level, and a drag still reaches slide. The bar itself is
    // 6 points high inside this 10 point frame.
    const ui::View slider = ui::View(VolumeSliderView { volume, muted, [self](double v) { self.slide(v); } })
                                .frame(ui::height(scaled(10, f)));
    const ui::View levelBlock = ui::VStack(ui::HorizontalAlignment::leading, 10 * f, { levelLine, slider })
                                    .frame(ui::maxWidth(ui::infinity));

    const ui::View hairline = ui::Rectangle().fill(ui::primary.opacity(0.1)).frame(ui::height(scaled(0.7, f)));

    const ui::View label = ui::HStack(ui::VerticalAlignment::center, 6 * f,
                                      { ui::Image::system("hifispeaker.fill")
                                            .font(ui::Font::system(scaled(10, f), ui::Weight::bold))
                                            .foregroundStyle(PanelPalette::blue()),
                                        ui::Text(model->outputDeviceName.get())
                                            .font(ui::Font::system(scaled(11, f), ui::Weight::medium))
                                            .foregroundStyle(ui::primary.opacity(0.84))
                                            .lineLimit(1),
                                        ui::Spacer(0),
                                        ui::Image::system("chevron.up.chevron.down")
                                            .font(ui::Font::system(scaled(8, f), ui::Weight::bold))
                                            .foregroundStyle(ui::primary.opacity(0.42)) })
                               .padding(ui::Edge::horizontal, 9 * f)
                               .padding(ui::Edge::vertical, 6 * f)
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .background(ui::RoundedRectangle(8 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.09)));
    // The route picker comes last in the stack, so it lies on top of the label and, with no size
    // limit of its own, fills the same area. The outer frame stops both at 210 points before the
    // layout factor.
    const ui::View output = ui::ZStack({ label, ui::View(SystemAudioRoutePicker { true, ui::Color(ui::hierarchicalColor(1, env.get<ui::ColorSchemeKey>())) })
                                                    .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)) })
                                .frame(ui::maxWidth(scaled(210, f)))
                                .help("Change output device");
    const ui::View settings = ui::View(PanelLinkButton { "Settings", "gearshape", [] { openSystemSettingsPane(soundSettingsPane); } })
                                  .help("Sound Settings");
    const ui::View deviceRow = ui::HStack(ui::VerticalAlignment::center, 7 * f, { output, ui::Spacer(0), settings })
                                   .frame(ui::maxWidth(ui::infinity));

    return ui::VStack(ui::HorizontalAlignment::leading, 12 * f, { levelBlock, hairline, deviceRow })
        .padding(12 * f)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

}

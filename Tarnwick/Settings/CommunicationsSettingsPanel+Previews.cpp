#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/CommunicationsSettingsPanel.hpp"

namespace tarnwick {

namespace {

using PreviewKind = IslandViewModel::CommunicationPreviewKind;

const char* const kSampleHint = "Shows a local sample in the Island. Does not test notification capture or native banner hiding.";

// 0.7 at factor 1; otherwise whole device pixels, at least one.
double previewMenuOutlineWidth(double factor, double displayScale) {
    if (factor == 1 || displayScale <= 0) return 0.7;
    return std::max(1.0, std::round(0.7 * factor * displayScale)) / displayScale;
}

}

void CommunicationsSettingsPanel::runPreview(PreviewKind kind) const {
    if (!model) return;
    testError.set(model->showCommunicationPreview(kind));
}

ui::View CommunicationsSettingsPanel::previewButton(PreviewKind kind) const {
    const auto self = std::make_shared<const CommunicationsSettingsPanel>(*this);
    const bool notification = kind == PreviewKind::notification;
    return settingsTextButton("Preview", [self, kind] { self->runPreview(kind); })
        .accessibilityLabel(notification ? "Preview notification" : "Preview message")
        .accessibilityHint(kSampleHint);
}

ui::View CommunicationsSettingsPanel::accessoryPreviewButton() const {
    const std::weak_ptr<IslandViewModel> weakModel = model;
    const std::shared_ptr<IslandPresentation> from = presentation;
    return settingsTextButton("Preview",
                              [weakModel, from] {
                                  if (auto m = weakModel.lock()) m->previewAccessoryCard(from);
                              })
        .accessibilityLabel("Preview accessory card")
        .accessibilityHint("Shows a local sample in the Island, using a connected accessory when there is one.");
}

ui::View CommunicationsSettingsPanel::callPreviewMenu(const ui::Environment& env) const {
    const auto self = std::make_shared<const CommunicationsSettingsPanel>(*this);
    const IslandLayoutScale s = env.get<IslandLayoutScaleKey>();
    {
        const double f = s.factor;
        const double outline = previewMenuOutlineWidth(f, s.displayScale);
        const ui::View plate = ui::ZStack({
            ui::View(SteadyGlass { .cornerRadius = 6, .isInteractive = true, .strength = 1 }),
            ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous).fill(settingsControlFill()),
            ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous).stroke(settingsControlOutline().in(env), outline),
        });
        return ui::Text("Preview")
            .font(ui::Font::system(12.5 * f))
            .foregroundStyle(ui::primary)
            .lineLimit(1)
            .padding(ui::Edge::horizontal, 11 * f)
            .frame(ui::height(27 * f))
            .background(plate)
            .fixedSize()
            .pullDownMenu({ ui::MenuEntry::item("Phone Call", [self] { self->runPreview(PreviewKind::phoneCall); }, "phone.fill"),
                            ui::MenuEntry::item("FaceTime", [self] { self->runPreview(PreviewKind::faceTime); }, "video.fill") })
            .accessibilityElement()
            .accessibilityAddTraits(ui::AccessibilityTraits::isButton())
            .accessibilityLabel("Preview Phone or FaceTime call")
            .accessibilityHint("Choose a local call sample to show in the Island.");
    }
}

ui::Binding<bool> CommunicationsSettingsPanel::refusalShown() const {
    const auto error = testError.binding();
    return ui::Binding<bool>([error] { return error.get().has_value(); },
                             [error](bool on) {
                                 if (!on) error.set(std::nullopt);
                             });
}

ui::View CommunicationsSettingsPanel::attachingPreviewRefusal(ui::View section, double f) const {
    const ui::Binding<bool> shown = refusalShown();
    const ui::View content = ui::Text(testError.get().value_or(""))
                                 .font(ui::Font::system(12.5 * f))
                                 .frame(ui::width(260 * f), ui::Alignment::leading)
                                 .padding(14 * f);
    return section.popover(shown, ui::ArrowEdge::bottom, content);
}

}

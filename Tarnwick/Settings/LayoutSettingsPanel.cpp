/*
 * Builds the settings page that leads to the editor of the header's widgets: one section with one
 * row, whose button opens the editor through the presentation. The model serves only for animation
 * and redraws, so the page can also be built without one.
 */
#include "Tarnwick/Settings/LayoutSettingsPanel.hpp"

#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"

namespace tarnwick {

ui::View LayoutSettingsPanel::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The button's action holds the presentation weakly, so the action alone doesn't keep it
    // alive; once the presentation is gone, a click does nothing.
    std::weak_ptr<IslandPresentation> weak = presentation;
    const ui::View customize = ui::View(ui::Button(ui::Text("Customize…")
                                                       .font(settingsFont(12.5, ui::Weight::regular, f))
                                                       .foregroundStyle(SettingsPalette::accent()),
                                                   [weak] {
                                                       if (auto p = weak.lock()) p->openCrownEditorLane(EarPosition::left);
                                                   }))
                                   .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                   .accessibilityLabel("Customize header widgets")
                                   .help("Add or arrange header widgets")
                                   .observe(islandAccentChanges());
    const ui::View row = SettingsCardRow { .title = "Time, date, and more",
                                           .icon = std::string("clock"),
                                           .info = std::string("Add, remove, and arrange widgets on either side of the top header."),
                                           .trailing = customize };
    ui::View page = ui::VStack(ui::HorizontalAlignment::leading, std::nullopt,
                               { SettingsFlatSection { .title = sectionTitle, .icon = std::string("menubar.rectangle"), .content = row } })
                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    if (model) {
        const auto curve = ui::Animation::easeInOut(0.18);
        // Each animation is tied to one value and runs when that value changes. The last one
        // watches the number of pages, so adding or removing a page counts as a change, while
        // reordering the same pages does not.
        page = page.animation(curve, model->actionsDockPlacement.get())
                   .animation(curve, model->recentAppsPlacement.get())
                   .animation(curve, model->glanceWidgetsStacked.get())
                   .animation(curve, model->pageIDs().size())
                   .observe(*model);
    }
    return page;
}

}

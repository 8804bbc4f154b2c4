#include "Tarnwick/Settings/SettingsNavigationDock.hpp"

#include "Tarnwick/Presentation/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/WindowShelf/DetachedIslandDockSurface.hpp"

namespace tarnwick {

ui::View SettingsNavigationDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double width = dockState ? dockState->width.get() : SettingsNavigationDockState::collapsedWidth;
    const auto open = presentation->settingsSection.get();
    std::weak_ptr<IslandPresentation> weak = presentation;
    ui::Views rows;
    for (const SettingsSection section : visibleSettingsSections(connectedDisplayCount.get())) {
        const bool selected = open == section;
        rows.push_back(ui::Button(ui::Text(settingsSectionTitle(section))
                                      .font(ui::Font::system(12 * f, ui::Weight::medium))
                                      .lineLimit(1)
                                      .frame(ui::maxWidth(ui::infinity).height(36 * f))
                                      .background(ui::RoundedRectangle(10 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(selected ? 0.14 : 0)))
                                      .contentShape(ui::Rectangle()),
                                  [weak, section] {
                                      if (auto p = weak.lock()) p->openSettings(section);
                                  })
                           .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                           .accessibilityAddTraits(selected ? ui::AccessibilityTraits::isSelected() : ui::AccessibilityTraits {}));
    }
    const ui::Shape outline = ui::RoundedRectangle(21 * f, ui::CornerStyle::continuous);
    return ui::VStack(ui::HorizontalAlignment::center, 3 * f, std::move(rows))
        .padding(11 * f)
        .frame(ui::size(width * f, height * f), ui::Alignment::top)
        .background(ui::View(DetachedIslandDockSurface { .outline = outline, .renderedHeight = height }))
        .clipShape(outline)
        .observe(*presentation)
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Settings sections");
}

}

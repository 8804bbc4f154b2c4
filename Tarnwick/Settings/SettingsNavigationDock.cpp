#include "Tarnwick/Settings/SettingsNavigationDock.hpp"

#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {

namespace {
const char* settingsSectionSymbol(SettingsSection section) {
    switch (section) {
    case SettingsSection::behavior: return "slider.horizontal.3";
    case SettingsSection::general: return "paintpalette";
    case SettingsSection::shortcuts: return "keyboard";
    case SettingsSection::communications: return "puzzlepiece.extension";
    case SettingsSection::displays: return "rectangle.on.rectangle";
    }
    return "gearshape";
}
}

ui::View SettingsNavigationDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double width = dockState ? dockState->width.get() : SettingsNavigationDockState::collapsedWidth;
    const auto open = presentation->settingsSection.get();
    std::weak_ptr<IslandPresentation> weak = presentation;
    ui::Views rows;
    for (const SettingsSection section : visibleSettingsSections(connectedDisplayCount.get())) {
        const bool selected = open == section;
        // The icon always shows; the title fades in as the dock widens, so the narrow dock cuts no title.
        rows.push_back(ui::View(IslandNavigationDockRow { .title = settingsSectionTitle(section),
                                                          .icon = ui::Image::system(settingsSectionSymbol(section)),
                                                          .isSelected = selected,
                                                          .dockState = dockState,
                                                          .action = [weak, section] {
                                                              if (auto p = weak.lock()) p->openSettings(section);
                                                          } }));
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

/*
 * Builds the readout panels by wrapping views made elsewhere: the Bluetooth menu, and glance
 * widgets on a glass tile. The battery panel reuses the widget panel's tile and adds only a
 * context menu, through the `decorate` hook.
 */
#include "Tarnwick/IslandContent/WidgetPanelBodies.hpp"

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServicesViews/BluetoothMenuView.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
}

ui::View BluetoothPanelBody::body(const ui::Environment&) const {
    // `model` must be set, as it is dereferenced here unchecked. The view observes the Bluetooth
    // service itself.
    return ui::View(BluetoothMenuView { model->bluetooth.get(), [] { openSystemSettingsPane(settingsPane); },
                                        [] { openSystemSettingsPane(privacyPane); }, onHeightChange })
        .observe(*model->bluetooth);
}

ui::View CrownWidgetPanelBody::widgetTile(GlanceModule module, int span, const std::shared_ptr<IslandViewModel>& model,
                                     const ui::Environment& env, const std::function<ui::View(ui::View)>& decorate) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The height is set before the glass goes on, so the surface takes the full scaled height.
    ui::View tile = glanceSurface(ui::View(GlanceWidgetView { module, span, model }).frame(ui::height(scaled(150, f))), 14);
    // Decorating before the margins are added keeps a context menu on the tile and off the space
    // around it.
    if (decorate) tile = decorate(std::move(tile));
    // At a factor of 1.25 the margins are 20 on each side and 7.5 below.
    return tile.padding(ui::Edge::horizontal, 16 * f).padding(ui::Edge::bottom, 6 * f);
}

ui::View CrownWidgetPanelBody::body(const ui::Environment& env) const { return widgetTile(module, clampedSpan(module, 2), model, env); }

ui::View BatteryPanelBody::body(const ui::Environment& env) const {
    return CrownWidgetPanelBody::widgetTile(GlanceModule::battery, 2, model, env, [](ui::View tile) {
        return tile.contextMenu({ ui::MenuEntry::item("Battery Settings", [] { openSystemSettingsPane(settingsPane); }, "gearshape") });
    });
}

}

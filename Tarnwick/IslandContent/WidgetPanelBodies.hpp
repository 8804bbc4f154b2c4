#pragma once
#include <functional>
#include <memory>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The Bluetooth readout's panel: the Bluetooth menu with the panel's settings links and height callback.
struct BluetoothPanelBody {
    std::shared_ptr<IslandViewModel> model;
    std::function<void(double)> onHeightChange;

    static constexpr const char* settingsPane = "com.apple.BluetoothSettings";
    static constexpr const char* privacyPane = "com.apple.preference.security?Privacy_Bluetooth";

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A readout's panel that is its glance widget on a glass tile, 150 high.
struct CrownWidgetPanelBody {
    GlanceModule module { GlanceModule::weather };
    std::shared_ptr<IslandViewModel> model;

    // The tile of a widget at a span, with the panel's margins; `decorate` goes between the tile and margins.
    static ui::View widgetTile(GlanceModule module, int span, const std::shared_ptr<IslandViewModel>& model,
                          const ui::Environment& env, const std::function<ui::View(ui::View)>& decorate = {});

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The battery readout's panel: the battery widget at span 2 with a menu that leads to the battery settings.
struct BatteryPanelBody {
    std::shared_ptr<IslandViewModel> model;

    static constexpr const char* settingsPane = "com.apple.Battery-Settings.extension";

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The row that turns adaptive opacity on, with its permission and sampling warnings.
struct AdaptiveOpacitySettingsRow {
    ui::Binding<bool> enabled;
    AdaptiveIslandOpacity* adaptiveOpacity { nullptr };
    bool showsAvailability { true };
    AdaptiveOpacityPermission* permission { &AdaptiveOpacityPermission::shared() };
    // The application-activation connection, held while the row shows.
    ui::State<std::shared_ptr<Cancellable>> activation {};

    // The warning for the row's state; the actions run the given callbacks.
    static std::optional<SettingsWarningConfiguration> warning(bool enabled, bool allowed, bool showsAvailability,
                                                               AdaptiveIslandOpacity::Availability availability,
                                                               std::function<void()> request, std::function<void()> retry,
                                                               std::function<void()> relaunch);
    // Stops sampling and starts it again on the region it had.
    static void restartSampling(AdaptiveIslandOpacity& opacity);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The rows that set the island's surface: separate modes, the edited mode, glass, opacity, adaptive, native.
struct SurfaceAppearanceSettingsControls {
    std::shared_ptr<IslandViewModel> model;
    AdaptiveIslandOpacity* adaptiveOpacity { nullptr };
    ui::State<std::optional<IslandAppearanceMode>> selectedMode { std::nullopt };

    static IslandAppearanceMode effectiveMode(const IslandViewModel& model);
    IslandAppearanceMode editedMode() const;
    IslandSurfaceSettings editedSettings() const;
    // "40% minimum" with adaptive opacity, "40%" within 1...99, else none.
    static std::optional<std::string> opacityValueText(const IslandSurfaceSettings& settings);
    // Writes one field of the edited settings into the edited entry.
    void write(const std::function<void(IslandSurfaceSettings&)>& change, bool debounced) const;
    void setSeparatesModes(bool on) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The live picture of the compact island, and where its two readouts are chosen.
struct CompactSettingsPreview {
    std::shared_ptr<IslandViewModel> model;
    static double earWidth(bool wide) { return wide ? 93 : 83; }
    // 0.7 at factor 1; otherwise at least one device pixel.
    static double hairline(double factor, double displayScale);
    static std::string sideName(EarPosition side) { return side == EarPosition::left ? "Left" : "Right"; }
    // Opens the content menu of a side; the choice becomes the model's layout.
    static void choose(const std::shared_ptr<IslandViewModel>& model, EarPosition side);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Appearance page: theme, open island size, surface, action icons, the compact display and the layout.
struct GeneralSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::State<std::optional<double>> islandScaleDraft { std::nullopt };
    static constexpr const char* appearanceTitle = "Island appearance";
    static constexpr const char* compactTitle = "Compact display";
    // The size the row shows: the draft while dragging, else the setting, normalized.
    static double shownIslandScale(std::optional<double> draft, double value);
    static long long shownIslandPercent(std::optional<double> draft, double value);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

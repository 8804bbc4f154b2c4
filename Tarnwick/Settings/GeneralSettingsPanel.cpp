#include "Tarnwick/Settings/GeneralSettingsPanel.hpp"

#include <cmath>

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandScale.hpp"
#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContent/CompactDisplayContentMenu.hpp"
#include "Tarnwick/IslandContent/CompactDisplayReadout.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/BackgroundBlendControl.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Presentation/IslandScaleControl.hpp"
#include "Tarnwick/Settings/LayoutSettingsPanel.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"

namespace tarnwick {

namespace {

using Availability = AdaptiveIslandOpacity::Availability;
using CompactMode = IslandViewModel::CompactIslandMode;
using Appearance = IslandViewModel::AppearancePreference;

ui::View appearanceDivider() { return SettingsFlatDivider {}; }

std::string enabledWord(bool on) { return on ? "Enabled" : "Disabled"; }

}

// MARK: Adaptive opacity

std::optional<SettingsWarningConfiguration>
AdaptiveOpacitySettingsRow::warning(bool enabled, bool allowed, bool showsAvailability, Availability availability,
                                    std::function<void()> request, std::function<void()> retry, std::function<void()> relaunch) {
    if (!enabled) return std::nullopt;
    if (!allowed)
        return SettingsWarningConfiguration { .context = "Adaptive opacity",
                                              .actions = { { "adaptive-opacity-screen-recording", "rectangle.dashed.badge.record",
                                                             "Allow Screen Recording",
                                                             "Needed to check the background behind the Island",
                                                             SettingsRowTone::attention, std::move(request) } },
                                              .label = "Needs access" };
    if (showsAvailability && availability == Availability::unavailable)
        return SettingsWarningConfiguration {
            .context = "Adaptive opacity",
            .actions = { { "adaptive-opacity-retry", "arrow.clockwise", "Try again",
                           "Use your chosen opacity until sampling is available", SettingsRowTone::attention, std::move(retry) },
                         { "adaptive-opacity-relaunch", "arrow.triangle.2.circlepath", "Relaunch tarnwick",
                           "Apply newly granted Screen Recording access", SettingsRowTone::attention, std::move(relaunch) } },
            .label = "Unavailable"
        };
    return std::nullopt;
}

void AdaptiveOpacitySettingsRow::restartSampling(AdaptiveIslandOpacity& opacity) {
    const auto target = opacity.target();
    opacity.stop();
    opacity.updateTarget(target);
}

ui::View AdaptiveOpacitySettingsRow::body(const ui::Environment&) const {
    AdaptiveOpacityPermission* p = permission ? permission : &AdaptiveOpacityPermission::shared();
    AdaptiveIslandOpacity* o = adaptiveOpacity;
    const bool on = enabled.get();
    const auto availability = o ? o->availability.get() : Availability::inactive;
    const auto isOn = ui::Binding<bool>([e = enabled] { return e.get(); }, [e = enabled, p](bool v) {
        e.set(v);
        if (v) p->request();
    });
    auto config = warning(on, p->isAllowed.get(), showsAvailability, availability, [p] { p->request(); },
                          [o] {
                              if (o) restartSampling(*o);
                          },
                          [] {
                              if (IslandControllerHooks::relaunchApplication) IslandControllerHooks::relaunchApplication();
                          });
    const ui::View control = ui::View(SettingsSwitch { .isOn = isOn, .blocked = on && !p->isAllowed.get(), .spokenLabel = "Adaptive opacity" })
                                 .accessibilityValue(enabledWord(on));
    ui::View row = SettingsCardRow {
        .title = "Adaptive opacity",
        .info = std::string("Increases opacity over busy backgrounds behind the Island and dock menus, then returns to your "
                            "chosen minimum. Requires Screen Recording. Background samples stay on this computer and aren't saved."),
        .warning = std::move(config),
        .trailing = control,
    };
    const auto holder = activation.binding();
    row = row.onAppear([p, holder] {
                 p->refresh();
                 if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return;
                 holder.set(std::make_shared<Cancellable>(
                     platform::Services::current().workspace->applicationDidBecomeActive.connect([p] { p->refresh(); })));
             })
              .onDisappear([holder] { holder.set(nullptr); })
              .observe(*p);
    if (o) row = row.observe(*o);
    return row;
}

// MARK: Surface controls

IslandAppearanceMode SurfaceAppearanceSettingsControls::effectiveMode(const IslandViewModel& model) {
    return model.prefersDarkAppearance() ? IslandAppearanceMode::dark : IslandAppearanceMode::light;
}

IslandAppearanceMode SurfaceAppearanceSettingsControls::editedMode() const {
    return selectedMode.get().value_or(effectiveMode(*model));
}

IslandSurfaceSettings SurfaceAppearanceSettingsControls::editedSettings() const {
    return model->surfacePreferences->settingsForMode(editedMode());
}

std::optional<std::string> SurfaceAppearanceSettingsControls::opacityValueText(const IslandSurfaceSettings& settings) {
    const long long percent = std::llround(sanitizedSurfaceOpacity(settings.backgroundOpacity) * 100);
    if (settings.adaptiveOpacityEnabled) return std::to_string(percent) + "% minimum";
    if (percent >= 1 && percent <= 99) return std::to_string(percent) + "%";
    return std::nullopt;
}

void SurfaceAppearanceSettingsControls::write(const std::function<void(IslandSurfaceSettings&)>& change, bool debounced) const {
    const IslandAppearanceMode mode = editedMode();
    IslandSurfaceSettings settings = model->surfacePreferences->settingsForMode(mode);
    change(settings);
    IslandSurfacePreferences preferences = model->surfacePreferences.get();
    preferences.updateSettings(settings, mode);
    model->updateSurfacePreferences(std::move(preferences), debounced);
}

void SurfaceAppearanceSettingsControls::setSeparatesModes(bool on) const {
    IslandSurfacePreferences preferences = model->surfacePreferences.get();
    preferences.setSeparatesModes(on, model->prefersDarkAppearance());
    model->updateSurfacePreferences(std::move(preferences), false);
}

ui::View SurfaceAppearanceSettingsControls::body(const ui::Environment& env) const {
    if (!model) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const SurfaceAppearanceSettingsControls self = *this;
    const IslandSurfacePreferences& preferences = model->surfacePreferences.get();
    const IslandAppearanceMode edited = editedMode();
    const IslandSurfaceSettings settings = editedSettings();
    const auto field = [self](auto member, bool debounced) {
        using V = std::remove_reference_t<decltype(IslandSurfaceSettings {}.*member)>;
        return ui::Binding<V>([self, member] { return self.editedSettings().*member; },
                              [self, member, debounced](V v) { self.write([&](IslandSurfaceSettings& s) { s.*member = v; }, debounced); });
    };

    ui::Views rows;
    rows.push_back(SettingsCardRow {
        .title = "Separate light and dark modes",
        .info = std::string("Save glass effect, background opacity, adaptive opacity, and native glass separately for each theme. "
                            "When off, the current theme's settings are used for both modes. Your separate choices are kept."),
        .trailing = SettingsSwitch { .isOn = ui::Binding<bool>([self] { return self.model->surfacePreferences->separatesModes; },
                                                               [self](bool v) { self.setSeparatesModes(v); }),
                                     .spokenLabel = "Separate light and dark modes" } });
    if (preferences.separatesModes) {
        rows.push_back(appearanceDivider());
        const auto names = [](const IslandAppearanceMode& m) { return std::string(m == IslandAppearanceMode::light ? "Light" : "Dark"); };
        rows.push_back(SettingsCardRow {
            .title = "Customize",
            .trailing = SettingsSegmentedControl<IslandAppearanceMode>(
                { IslandAppearanceMode::light, IslandAppearanceMode::dark }, names,
                ui::Binding<IslandAppearanceMode>([self] { return self.editedMode(); },
                                                  [sel = selectedMode.binding()](IslandAppearanceMode m) { sel.set(m); }),
                "Appearance settings to customize") });
    }
    rows.push_back(appearanceDivider());
    rows.push_back(SettingsCardRow { .title = "Glass effect",
                                     .value = enabledWord(settings.glassEffectEnabled),
                                     .trailing = ui::View(SettingsSwitch { .isOn = field(&IslandSurfaceSettings::glassEffectEnabled, false),
                                                                           .spokenLabel = "Glass effect" })
                                                     .accessibilityValue(enabledWord(settings.glassEffectEnabled)) });
    if (settings.glassEffectEnabled) {
        rows.push_back(appearanceDivider());
        rows.push_back(SettingsCardRow {
            .title = "Background opacity",
            .value = opacityValueText(settings),
            .trailing = ui::View(BackgroundBlendControl { field(&IslandSurfaceSettings::backgroundOpacity, true), SettingsPalette::accent() })
                            .frame(ui::width(265 * f)) });
        rows.push_back(appearanceDivider());
        rows.push_back(AdaptiveOpacitySettingsRow { .enabled = field(&IslandSurfaceSettings::adaptiveOpacityEnabled, false),
                                                    .adaptiveOpacity = adaptiveOpacity,
                                                    .showsAvailability = edited == effectiveMode(*model) });
        rows.push_back(appearanceDivider());
        rows.push_back(SettingsCardRow { .title = "Native glass effect",
                                         .info = std::string("Use the desktop's native glass and border treatment."),
                                         .trailing = SettingsSwitch { .isOn = field(&IslandSurfaceSettings::usesNativeGlass, false),
                                                                      .spokenLabel = "Use native island glass" } });
    }
    const auto sel = selectedMode.binding();
    const auto m = model;
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows))
        .onChange(preferences.separatesModes,
                  [sel, m](const bool&, const bool& on) {
                      if (on) sel.set(effectiveMode(*m));
                      else sel.set(std::nullopt);
                  })
        .onChange(model->appearancePreference.get(), [sel, m] { sel.set(effectiveMode(*m)); })
        .observe(*model);
}

// MARK: Compact preview

double CompactSettingsPreview::hairline(double factor, double displayScale) {
    if (factor == 1) return 0.7;
    const double scale = displayScale > 0 ? displayScale : 1;
    return std::max(1.0, std::round(0.7 * factor * scale)) / scale;
}

void CompactSettingsPreview::choose(const std::shared_ptr<IslandViewModel>& model, EarPosition side) {
    std::weak_ptr<IslandViewModel> weak = model;
    CompactDisplayContentMenu::show(model->compactDisplayLayout.get(), side, [weak](CompactDisplayLayout layout) {
        if (auto m = weak.lock()) m->compactDisplayLayout = layout;
    });
}

ui::View CompactSettingsPreview::body(const ui::Environment& env) const {
    if (!model) return ui::EmptyView();
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const CompactMode mode = model->compactIslandMode.get();
    const bool dark = mode == CompactMode::dark || mode == CompactMode::clear || env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const IslandSurfaceSettings surface = model->surfacePreferences->settingsForMode(dark);
    const double ear = earWidth(model->compactReadoutNeedsWideLayout());
    const double line = hairline(f, scale.displayScale);
    const CompactDisplayLayout layout = model->compactDisplayLayout.get();
    const auto m = model;

    const auto slotOf = [layout](EarPosition side) { return side == EarPosition::left ? layout.left : layout.right; };
    const auto accessible = [slotOf](ui::View v, EarPosition side) {
        std::string lower = side == EarPosition::left ? "left" : "right";
        return v.accessibilityLabel(sideName(side) + " compact content")
            .accessibilityValue(std::string(title(slotOf(side))))
            .help("Choose the " + lower + " compact readout");
    };
    const auto plain = [](ui::View v) { return v.environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()); };

    const ui::View notch = ui::UnevenRoundedRectangle(0, 16 * f, 16 * f, 0, ui::CornerStyle::continuous)
                               .fill(ui::Color::black)
                               .frame(ui::width(200 * f).height(38 * f));
    ui::View island = notch;
    if (mode != CompactMode::off) {
        const auto lane = [&](EarPosition side) {
            const auto readout = [m, side, plain, accessible](EarSlot slot) {
                return accessible(plain(ui::Button(ui::View(CompactDisplayReadout { m, slot, true }), [m, side] { choose(m, side); })),
                                  side);
            };
            return ui::View(CompactDisplayLane { m, side, ear, 0, readout }).frame(ui::width(ear * f).height(38 * f));
        };
        island = ui::HStack(ui::VerticalAlignment::center, 0.0, { lane(EarPosition::left), notch, lane(EarPosition::right) })
                     .foregroundStyle(ui::primary)
                     .frame(ui::height(38 * f));
        if (mode != CompactMode::clear) {
            const ui::View shell = IslandShellSurface { .backgroundProgress = surface.glassEffectEnabled ? surface.backgroundOpacity : 1.0,
                                                        .usesDockStyleGlass = surface.glassEffectEnabled && surface.usesNativeGlass,
                                                        .shellHeight = 38,
                                                        .notchHeight = 38,
                                                        .bottomCornerRadius = 10 };
            island = island.background(shell);
        }
    }
    if (dark) island = island.colorScheme(ui::ColorScheme::dark);
    island = islandSurfaceSettings(island, surface);

    const auto chooser = [&](EarPosition side) {
        const std::string text = sideName(side) + ": " + std::string(shortTitle(slotOf(side)));
        const ui::View label = ui::HStack(ui::VerticalAlignment::center, 4 * f,
                                          { ui::Text(text).font(ui::Font::system(11 * f)),
                                            ui::Image::system("chevron.down").font(ui::Font::system(8 * f, ui::Weight::medium)) })
                                   .frame(ui::minHeight(24 * f));
        return accessible(plain(ui::Button(label, [m, side] { choose(m, side); })), side)
            .foregroundStyle(ui::Color::white.opacity(0.85))
            .frame(ui::maxWidth(ui::infinity), side == EarPosition::left ? ui::Alignment::leading : ui::Alignment::trailing);
    };
    const ui::View chooserRow =
        ui::HStack(ui::VerticalAlignment::center, 12 * f,
                   { chooser(EarPosition::left),
                     ui::Text(mode == CompactMode::off ? "Hidden while idle" : "Compact preview")
                         .font(ui::Font::system(11 * f))
                         .foregroundStyle(ui::Color::white.opacity(0.7)),
                     chooser(EarPosition::right) })
            .padding(ui::Edge::horizontal, 12 * f);

    const ui::RoundedRectangle outline(12 * f, ui::CornerStyle::continuous);
    return ui::VStack(ui::HorizontalAlignment::center, 8 * f, { island, chooserRow })
        .frame(ui::maxWidth(ui::infinity).height(78 * f), ui::Alignment::top)
        .background(CompactPreviewStage {})
        .clipShape(outline)
        .overlay(outline.inset(line / 2).stroke(ui::Color::white.opacity(0.12), line))
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Compact island preview")
        .observe(*model);
}

// MARK: The page

double GeneralSettingsPanel::shownIslandScale(std::optional<double> draft, double value) {
    return normalizedIslandScale(draft.value_or(value));
}

long long GeneralSettingsPanel::shownIslandPercent(std::optional<double> draft, double value) {
    return std::llround(shownIslandScale(draft, value) * 100);
}

ui::View GeneralSettingsPanel::body(const ui::Environment& env) const {
    if (!model) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    IslandViewModel& vm = *model;
    const auto themeName = [](const Appearance& a) {
        return std::string(a == Appearance::system ? "System" : a == Appearance::light ? "Light" : "Dark");
    };
    const auto iconName = [](const ActionIconStyle& s) {
        return std::string(s == ActionIconStyle::current ? "Option 1" : s == ActionIconStyle::layeredGraphite ? "Option 2" : "Option 3");
    };
    const auto modeName = [](const CompactMode& c) {
        return std::string(c == CompactMode::enabled ? "Theme" : c == CompactMode::off ? "Hidden" : c == CompactMode::dark ? "Dark" : "Clear");
    };
    const auto placementName = [](const IslandBatteryPercentagePlacement& p) {
        return std::string(p == IslandBatteryPercentagePlacement::inside ? "Inside" : "Beside");
    };
    const auto draft = islandScaleDraft.binding();

    ui::Views appearance;
    appearance.push_back(SettingsCardRow {
        .title = "Theme",
        .trailing = SettingsSegmentedControl<Appearance>({ Appearance::system, Appearance::light, Appearance::dark }, themeName,
                                                         ui::Binding<Appearance>::to(vm.appearancePreference), "Theme") });
    appearance.push_back(appearanceDivider());
    appearance.push_back(SettingsCardRow {
        .title = "Open island size",
        .info = std::string("Scales the open island down or up. At a display's default resolution it draws larger than at More "
                            "Space. The compact island always fits the notch."),
        .value = std::to_string(shownIslandPercent(islandScaleDraft.get(), vm.islandScale.get())) + "%",
        .trailing = ui::View(IslandScaleControl { ui::Binding<double>::to(vm.islandScale), draft, SettingsPalette::accent() })
                        .frame(ui::width(265 * f)) });
    appearance.push_back(appearanceDivider());
    appearance.push_back(SurfaceAppearanceSettingsControls { .model = model,
                                                             .adaptiveOpacity = presentation ? &presentation->adaptiveOpacity : nullptr });
    appearance.push_back(appearanceDivider());
    appearance.push_back(SettingsCardRow {
        .title = "Action icons",
        .info = std::string("Temporary comparison: Current keeps the original look. Option 2 uses layered graphite symbols. "
                            "Option 3 uses outlines with a blue Wi-Fi accent. Changes apply immediately."),
        .trailing = SettingsSegmentedControl<ActionIconStyle>(
            { ActionIconStyle::current, ActionIconStyle::layeredGraphite, ActionIconStyle::quietAccent }, iconName,
            ui::Binding<ActionIconStyle>::to(vm.actionIconStyle), "Action icon style") });

    ui::Views compact;
    compact.push_back(ui::View(CompactSettingsPreview { model }).padding(ui::Edge::top, 8 * f).padding(ui::Edge::bottom, 10 * f));
    compact.push_back(SettingsCardRow {
        .title = "Style",
        .trailing = SettingsSegmentedControl<CompactMode>({ CompactMode::enabled, CompactMode::off, CompactMode::dark, CompactMode::clear },
                                                          modeName, ui::Binding<CompactMode>::to(vm.compactIslandMode),
                                                          "Compact island style") });
    const CompactDisplayLayout& layout = vm.compactDisplayLayout.get();
    if (layout.contains(EarSlot::battery)) {
        compact.push_back(appearanceDivider());
        compact.push_back(SettingsCardRow {
            .title = "Battery percentage",
            .trailing = SettingsSegmentedControl<IslandBatteryPercentagePlacement>(
                { IslandBatteryPercentagePlacement::inside, IslandBatteryPercentagePlacement::beside }, placementName,
                ui::Binding<IslandBatteryPercentagePlacement>::to(vm.batteryPercentagePlacement), "Compact battery percentage placement") });
    }
    if (layout.contains(EarSlot::time)) {
        compact.push_back(appearanceDivider());
        compact.push_back(SettingsCardRow {
            .title = "Show seconds",
            .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.clockShowsSeconds), .spokenLabel = "Show seconds in compact clock" } });
    }

    return ui::VStack(ui::HorizontalAlignment::leading, 28 * f,
                      { SettingsFlatSection { .title = appearanceTitle,
                                              .icon = std::string("paintbrush"),
                                              .content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(appearance)) },
                        SettingsFlatSection { .title = compactTitle,
                                              .icon = std::string("capsule"),
                                              .content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(compact)) },
                        LayoutSettingsPanel { model, presentation } })
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
        .observe(vm);
}

}

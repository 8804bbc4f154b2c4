#include "Tarnwick/Settings/SettingsControls.hpp"

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"

namespace tarnwick {

namespace {
const SettingsPalette& palette() { return SettingsPalette::shared(); }

ui::View settingsSymbol(const std::string& name, double size, ui::Weight weight, const ui::ShapeStyle& style, double f) {
    return ui::Image::system(name).font(settingsFont(size, weight, f)).foregroundStyle(style);
}
}

void settingsRunNextTurn(std::function<void()> action) { MainQueue::shared().async(std::move(action)); }

ui::ShapeStyle settingsToneStyle(SettingsRowTone tone, const ui::Environment& env) {
    switch (tone) {
    case SettingsRowTone::setting: return palette().secondaryText;
    case SettingsRowTone::attention: return palette().attention.in(env);
    case SettingsRowTone::failure: return palette().failure.in(env);
    }
    return palette().secondaryText;
}

ui::Weight settingsToneWeight(SettingsRowTone tone) {
    return tone == SettingsRowTone::setting ? ui::Weight::regular : ui::Weight::medium;
}

std::optional<ui::Color> settingsToneBackground(SettingsRowTone tone, const ui::Environment& env) {
    switch (tone) {
    case SettingsRowTone::setting: return std::nullopt;
    case SettingsRowTone::attention: return palette().attention.in(env).opacity(0.1);
    case SettingsRowTone::failure: return palette().failure.in(env).opacity(0.1);
    }
    return std::nullopt;
}

std::string SettingsWarningConfiguration::actionTitles() const {
    std::string out;
    for (const auto& a : actions) {
        if (!out.empty()) out += ", ";
        out += a.title;
    }
    return out;
}

std::string SettingsInfoButton::accessibilityLabelFor(const std::optional<std::string>& context) {
    return context ? "About " + *context : "More information";
}

ui::View SettingsInfoButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto shown = showing.binding();
    const ui::View label = settingsSymbol("info.circle", 12.5, ui::Weight::medium, palette().symbol, f)
                               .frame(ui::size(scaled(20, f), scaled(20, f)));
    const ui::View content = ui::Text(text)
                                 .font(settingsFont(12.5, ui::Weight::regular, f))
                                 .foregroundStyle(ui::primary)
                                 .multilineTextAlignment(ui::TextAlignment::center)
                                 .fixedSize(false, true)
                                 .frame(ui::width(scaled(236, f)))
                                 .padding(scaled(12, f));
    return ui::Button(label, [shown] { shown.set(!shown.get()); })
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .popover(shown, ui::ArrowEdge::bottom, content)
        .help(text)
        .accessibilityLabel(accessibilityLabelFor(context))
        .accessibilityHint(text);
}

std::function<void()> SettingsWarningButton::closingAction(ui::Binding<bool> shown, std::function<void()> run) {
    return [shown, run] {
        shown.set(false);
        if (run) settingsRunNextTurn(run);
    };
}

ui::View SettingsWarningButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto shown = showing.binding();
    const ui::View label = ui::HStack(scaled(5, f), {
                                          settingsSymbol("exclamationmark.triangle.fill", 11, ui::Weight::semibold,
                                                         palette().attention.in(env), f),
                                          ui::Text(configuration.label)
                                              .font(settingsFont(12.5, ui::Weight::regular, f))
                                              .foregroundStyle(palette().secondaryText),
                                      })
                               .frame(ui::FrameSpec {}.minHeight(scaled(20, f)));
    ui::Views rows;
    for (std::size_t i = 0; i < configuration.actions.size(); ++i) {
        const auto& a = configuration.actions[i];
        if (i > 0) rows.push_back(SettingsPopoverDivider {});
        rows.push_back(ui::View(SettingsActionSubrow { a.icon, a.title, a.subtitle, a.tone, closingAction(shown, a.action) })
                           .id(i));
    }
    const ui::View content = ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows))
                                 .frame(ui::width(scaled(286, f)))
                                 .padding(ui::Edge::vertical, scaled(4, f));
    return ui::Button(label, [shown] { shown.set(!shown.get()); })
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .popover(shown, ui::ArrowEdge::bottom, content)
        .help(configuration.summary())
        .accessibilityLabel(configuration.summary())
        .accessibilityHint("Shows permission recovery actions.")
        .accessibilityValue(configuration.actionTitles());
}

ui::View SettingsCardRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views items;
    if (icon) {
        ui::View symbol = usesBluetoothLogo
            ? ui::View(ActionSymbolView { .name = *icon,
                                          .size = 11.5,
                                          .tint = ui::ShapeStyle(palette().symbol).representativeColor(env).rgba,
                                          .style = ActionIconStyle::current,
                                          .usesBluetoothLogo = true })
            : settingsSymbol(*icon, 11.5, ui::Weight::medium, palette().symbol, f);
        items.push_back(symbol.frame(ui::width(scaled(18, f))).accessibilityHidden());
    }
    items.push_back(ui::Text(title)
                        .font(settingsFont(12.5, ui::Weight::regular, f))
                        .foregroundStyle(ui::primary)
                        .fixedSize(false, true));
    if (value)
        items.push_back(ui::Text(*value)
                            .font(settingsFont(12.5, ui::Weight::regular, f).monospacedDigit())
                            .foregroundStyle(palette().secondaryText)
                            .lineLimit(1)
                            .fixedSize(true, false)
                            .padding(ui::Edge::leading, scaled(2, f)));
    if (info) items.push_back(SettingsInfoButton { .text = *info, .context = title });
    if (warning) items.push_back(SettingsWarningButton { .configuration = *warning });
    items.push_back(ui::Spacer(scaled(8, f)));
    items.push_back(trailing.fixedSize(true, false));
    return ui::HStack(ui::VerticalAlignment::center, scaled(6, f), std::move(items))
        .frame(ui::FrameSpec {}.minHeight(scaled(minimumHeight, f)))
        .contentShape(ui::Rectangle());
}

ui::View SettingsSubordinateRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ShapeStyle toneStyle = settingsToneStyle(tone, env);
    ui::Views texts { ui::Text(title).font(settingsFont(12.5, settingsToneWeight(tone), f)).foregroundStyle(toneStyle).lineLimit(1) };
    if (subtitle)
        texts.push_back(ui::Text(*subtitle)
                            .font(settingsFont(12.5, ui::Weight::regular, f))
                            .foregroundStyle(palette().secondaryText)
                            .fixedSize(false, true));
    ui::View row = ui::HStack(ui::VerticalAlignment::center, scaled(9, f),
                              {
                                  settingsSymbol(icon, 12.5, ui::Weight::semibold, toneStyle, f)
                                      .frame(ui::width(scaled(18, f)))
                                      .accessibilityHidden(),
                                  ui::VStack(ui::HorizontalAlignment::leading, scaled(1, f), std::move(texts)),
                                  ui::Spacer(scaled(10, f)),
                                  trailing,
                              })
                       .padding(EdgeInsets { scaled(9, f), scaled(31, f), scaled(9, f), scaled(12, f) })
                       .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    if (const auto background = settingsToneBackground(tone, env)) row = row.background(*background);
    return row;
}

ui::View SettingsActionSubrow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View chevron = settingsSymbol("chevron.right", 7, ui::Weight::medium, palette().symbol, f);
    return ui::Button(ui::View(SettingsSubordinateRow { icon, title, subtitle, tone, chevron }), action)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
}

ui::View SettingsSwitch::body(const ui::Environment& env) const {
    const ui::Color tint = isSetupThemed(env) ? settingsSetupAccent() : SettingsPalette::accent();
    ui::View toggle = ui::Toggle { "", isOn, ui::ToggleStyle::switchStyle }
                          .labelsHidden()
                          .environment<ui::ControlSizeKey>(ui::ControlSize::regular)
                          .environment<ui::TintKey>(tint)
                          .disabled(!enabled);
    toggle = islandScaledControl(std::move(toggle)).observe(islandAccentChanges());
    if (!spokenLabel.empty()) toggle = toggle.accessibilityLabel(spokenLabel);
    return toggle.accessibilityHint(blocked ? std::string(blockedHint) : spokenHint);
}

namespace {
ui::View glassButtonChrome(ui::View label, std::function<void()> action, const ui::Environment& env) {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const double r = scaled(6, f);
    const ui::View plate = ui::ZStack({
        ui::RoundedRectangle(r, ui::CornerStyle::continuous).fill(palette().glassButtonFill),
        SteadyGlass { .cornerRadius = 6, .style = ui::GlassStyle::regular, .isInteractive = true, .strength = 1 },
    });
    const ui::View outline = ui::RoundedRectangle(r, ui::CornerStyle::continuous)
                                 .stroke(palette().glassButtonStroke.in(env), settingsHairline(scale))
                                 .allowsHitTesting(false);
    return ui::Button(label.background(plate).overlay(outline), std::move(action))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
}
}

ui::View SettingsGlassButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View label = ui::Text(title)
                               .font(settingsFont(12.5, ui::Weight::medium, f))
                               .foregroundStyle(ui::primary)
                               .lineLimit(1)
                               .padding(ui::Edge::horizontal, scaled(11, f))
                               .frame(ui::height(scaled(27, f)));
    return glassButtonChrome(label, action, env);
}

ui::View SettingsGlassIconButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View label = settingsSymbol(systemImage, 12.5, ui::Weight::medium, ui::primary, f)
                               .frame(ui::size(scaled(27, f), scaled(27, f)));
    return glassButtonChrome(label, action, env);
}

ui::View SettingsNoteLine::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::Text(text)
        .font(settingsFont(12.5, ui::Weight::regular, f))
        .foregroundStyle(palette().secondaryText)
        .fixedSize(false, true)
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
}

ui::View SettingsPopoverDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::Rectangle()
        .fill(palette().divider.in(env))
        .frame(ui::height(scaled(0.5, f)))
        .padding(ui::Edge::horizontal, scaled(12, f))
        .accessibilityHidden();
}

ui::View settingsTextButton(const std::string& title, std::function<void()> action) {
    return IslandScaled { [title, action](const IslandLayoutScale& s) {
        const double f = s.factor;
        const ui::View label = ui::Text(title)
                                   .font(settingsFont(12.5, ui::Weight::medium, f))
                                   .foregroundStyle(ui::primary)
                                   .lineLimit(1)
                                   .padding(ui::Edge::horizontal, scaled(11, f))
                                   .frame(ui::height(scaled(27, f)))
                                   .background(ui::RoundedRectangle(scaled(6, f), ui::CornerStyle::continuous)
                                                   .fill(settingsControlFill()));
        return ui::View(ui::Button(label, action)).environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
    } };
}

ui::View settingsIconButton(const std::string& systemImage, std::function<void()> action, const std::string& label) {
    return IslandScaled { [systemImage, action, label](const IslandLayoutScale& s) {
        ui::View button = ui::View(ui::Button(settingsSymbol(systemImage, 12.5, ui::Weight::medium, palette().symbol, s.factor)
                                                  .frame(ui::size(scaled(20, s.factor), scaled(20, s.factor))),
                                              action))
                              .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
        return label.empty() ? button : button.accessibilityLabel(label);
    } };
}

ui::View settingsInsetHairline() { return SettingsPopoverDivider {}; }

ui::View settingsNoteText(const std::string& text) { return SettingsNoteLine { text }; }

}

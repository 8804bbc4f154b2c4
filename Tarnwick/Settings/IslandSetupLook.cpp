/*
 * Draws the look the setup pages share: the gradient heading, the three button faces and the
 * builder that makes a styled button. A style struct converts to a ui::ButtonStyle lambda, which
 * wraps the button's label and pressed flag in a face view. The face takes its scale from the
 * environment when its body runs, and the secondary and text faces take the colour scheme there
 * too. setupButton closes the loop by placing the lambda in the environment around the button it
 * builds.
 */
#include "Tarnwick/Settings/IslandSetupLook.hpp"

#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Settings/SettingsPalette.hpp"

namespace tarnwick {

namespace {

// The array type fixes the count at three, so a theme gradient with another number of colours
// fails to compile here instead of being read past its end.
ui::LinearGradient leadingToTrailing(const std::array<ui::Color, 3>& colors) {
    return ui::LinearGradient { ui::Gradient::colors({ colors[0], colors[1], colors[2] }), ui::UnitPoint::leading(),
                                ui::UnitPoint::trailing() };
}

struct SetupGradientButtonFace {
    ui::View label;
    bool isPressed { false };
    ui::View body(const ui::Environment& env) const {
        const auto& pt = env.get<IslandLayoutScaleKey>();
        const double f = pt.factor;
        const ui::Capsule capsule(ui::CornerStyle::continuous);
        // The face is 32 high at factor 1 whatever the label holds, and as wide as the label plus
        // 18 on both sides. The glow takes the middle one of the three gradient colours. The
        // content shape makes clicks follow the capsule and leave out the corners of the frame.
        return label.font(ui::Font::system(scaled(13, f), ui::Weight::semibold))
            .foregroundStyle(ui::Color::white)
            .padding(ui::Edge::horizontal, scaled(18, f))
            .frame(ui::height(scaled(32, f)))
            .background(ui::View(capsule.fill(setupButtonFill()))
                            .overlay(capsule.strokeBorder(ui::Color::white.opacity(0.22), setupHairline(pt))))
            .shadow(setupButtonGradient()[1].opacity(0.45), scaled(10, f), 0, scaled(3, f))
            .contentShape(capsule)
            .opacity(isPressed ? IslandSetupGradientButtonStyle::pressedOpacity : 1);
    }
};

struct SetupSecondaryButtonFace {
    ui::View label;
    bool isPressed { false };
    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
        const ui::Capsule capsule(ui::CornerStyle::continuous);
        // The glass setting decides the plate: interactive glass when it is on, otherwise a
        // capsule tinted with the primary colour, at 0.12 in dark and 0.07 in light.
        const ui::View plate = env.get<GlassEffectEnabledEnvironmentKey>()
            ? ui::View(SteadyGlass { .cornerRadius = 16, .style = ui::GlassStyle::regular, .isInteractive = true, .strength = 1.0 })
            : ui::View(capsule.fill(ui::primary.opacity(IslandSetupSecondaryButtonStyle::flatOpacity(scheme))));
        // The plate takes no hits, so the button keeps the clicks even where the glass behind it
        // is interactive.
        return label.font(ui::Font::system(scaled(13, f), ui::Weight::medium))
            .foregroundStyle(ui::primary)
            .padding(ui::Edge::horizontal, scaled(16, f))
            .frame(ui::height(scaled(32, f)))
            .background(plate.allowsHitTesting(false))
            .contentShape(capsule)
            .opacity(isPressed ? IslandSetupSecondaryButtonStyle::pressedOpacity : 1);
    }
};

struct SetupTextButtonFace {
    ui::View label;
    bool isPressed { false };
    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        // No plate is drawn, so the hit area is set to the whole 32-high rectangle; without it a
        // click just above or below the letters could miss.
        return label.font(ui::Font::system(scaled(13, f), ui::Weight::medium))
            .foregroundStyle(setupSecondaryText(env.get<ui::ColorSchemeKey>()))
            .frame(ui::height(scaled(32, f)))
            .contentShape(ui::Rectangle())
            .opacity(isPressed ? IslandSetupTextButtonStyle::pressedOpacity : 1);
    }
};

}

ui::LinearGradient setupAccentFill() { return leadingToTrailing(setupAccentGradient()); }
ui::LinearGradient setupButtonFill() { return leadingToTrailing(setupButtonGradient()); }

double setupHairline(const IslandLayoutScale& scale) { return settingsPixelLine(0.5, scale); }

ui::View IslandSetupHeading::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    // The subtitle may take any width offered but keeps its full height, so a long one wraps onto
    // more lines instead of being cut off.
    return ui::VStack(ui::HorizontalAlignment::center, scaled(8, f),
                      { islandFont(ui::Text(title), setupTitleFont).tracking(scaled(-0.3, f)).foregroundStyle(setupAccentFill()),
                        islandFont(ui::Text(subtitle), setupSubtitleFont)
                            .foregroundStyle(setupSecondaryText(scheme))
                            .fixedSize(false, true) })
        .multilineTextAlignment(ui::TextAlignment::center)
        .frame(ui::maxWidth(ui::infinity))
        .padding(ui::Edge::top, scaled(10, f));
}

// The lambda captures nothing, so one converted style can serve many buttons: label and pressed
// state come with each call.
IslandSetupGradientButtonStyle::operator ui::ButtonStyle() const {
    return [](const ui::ButtonStyleConfiguration& c) { return ui::View(SetupGradientButtonFace { c.label, c.isPressed }); };
}
IslandSetupSecondaryButtonStyle::operator ui::ButtonStyle() const {
    return [](const ui::ButtonStyleConfiguration& c) { return ui::View(SetupSecondaryButtonFace { c.label, c.isPressed }); };
}
IslandSetupTextButtonStyle::operator ui::ButtonStyle() const {
    return [](const ui::ButtonStyleConfiguration& c) { return ui::View(SetupTextButtonFace { c.label, c.isPressed }); };
}

// The style is set around this one button, which lets neighbours in a row differ, as a secondary
// Back beside a gradient Continue does.
ui::View setupButton(const std::string& title, std::function<void()> action, ui::ButtonStyle style) {
    return ui::View(ui::Button(title, std::move(action))).environment<ui::ButtonStyleKey>(std::move(style));
}

}

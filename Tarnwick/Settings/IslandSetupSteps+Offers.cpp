/*
 * Builds three pages of the first-run setup: the Face Unlock offer, the edge dock controls and the
 * closing page. Each body reads the layout scale from the environment and passes its lengths and
 * font sizes through `scaled` with it, so a bare number added here would not follow the island's
 * scale. The pages keep no state of their own: whether Face Unlock is set up, the dock's controls
 * and the login choice come from whoever builds the view. Where a page stacks its parts with zero
 * spacing, the parts carry their own top padding.
 */
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/Settings/IslandSetupSteps.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"

namespace tarnwick {

namespace {
// The pointers refer to string literals, which live for the whole program; text built at run time
// would need an owner elsewhere.
struct FaceUnlockFact {
    const char* symbol;
    const char* text;
};
// This desktop has no fingerprint sensor: the password is sealed in the keyring instead.
constexpr FaceUnlockFact faceUnlockFacts[] = {
    { "eye", "Looks for you when your computer wakes or locks, and unlocks when it recognizes you." },
    { "key.fill", "Types your login password for you. It stays sealed in your keyring and opens only while Face Unlock is authorized." },
    { "camera.fill", "Uses the camera only while it's looking for you." },
};
}

// Stacks the heading, the emblem beside the facts and, once Face Unlock is set up, a note. Emblem,
// gap and facts span at most 104 + 26 + 360 = 490 unscaled points.
ui::View IslandSetupFaceUnlockOffer::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    // The disc's tint is stronger in the dark scheme. The emblem only decorates, so screen readers
    // skip it; the heading already says what the page offers.
    const ui::View emblem = ui::ZStack(ui::Alignment::center,
                                       { ui::Circle().fill(setupTint().opacity(dark ? 0.22 : 0.13)),
                                         ui::Image::system("faceid")
                                             .font(ui::Font::system(scaled(44, f), ui::Weight::regular))
                                             .foregroundStyle(setupAccentFill()) })
                                .frame(ui::size(scaled(104, f), scaled(104, f)))
                                .accessibilityHidden(true);
    ui::Views facts;
    // Each icon sits in a frame of the same width, so the sentences line up whatever the symbol's
    // own width. The text is fixed in height but not in width, so it wraps to as many lines as it
    // needs.
    for (const auto& fact : faceUnlockFacts)
        facts.push_back(ui::HStack(ui::VerticalAlignment::top, scaled(10, f),
                                   { ui::Image::system(fact.symbol)
                                         .font(ui::Font::system(scaled(12, f), ui::Weight::semibold))
                                         .foregroundStyle(setupSecondaryText(scheme))
                                         .frame(ui::width(scaled(18, f)))
                                         .accessibilityHidden(true),
                                     ui::Text(fact.text)
                                         .font(ui::Font::system(scaled(12.5, f), ui::Weight::regular))
                                         .foregroundStyle(ui::primary)
                                         .fixedSize(false, true) }));
    const ui::View factColumn = ui::VStack(ui::HorizontalAlignment::leading, scaled(12, f), std::move(facts))
                                    .frame(ui::maxWidth(scaled(360, f)), ui::Alignment::leading);
    ui::Views column {
        IslandSetupHeading { "Unlock with your face",
                             "Look at your computer to unlock it. Set it up now, or any time in Settings › Behavior." },
        ui::HStack(ui::VerticalAlignment::center, scaled(26, f), { emblem, factColumn }).padding(ui::Edge::top, scaled(28, f)),
    };
    // The note comes last and brings its own 22 points of top padding, so leaving it out leaves no
    // gap behind. Icon and text are merged into one spoken element.
    if (isSetUp)
        column.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(5, f),
                                    { ui::Image::system("checkmark.circle.fill")
                                          .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical),
                                      ui::Text(setUpNote) })
                             .font(ui::Font::system(scaled(13, f), ui::Weight::medium))
                             .foregroundStyle(setupSecondaryText(scheme))
                             .accessibilityElement(ui::AccessibilityChildBehavior::combine)
                             .padding(ui::Edge::top, scaled(22, f)));
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(column)).padding(ui::Edge::bottom, scaled(6, f));
}

// The controls are finished views handed in by the caller; the page caps their width at 580
// unscaled points and keeps them at the top of their frame.
ui::View IslandSetupEdgeDockControls::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::VStack(ui::HorizontalAlignment::center, scaled(28, f),
                      { IslandSetupHeading { "Set up the screen edge dock", "Touch a screen edge to reach your recent apps and widgets." },
                        controls.frame(ui::maxWidth(scaled(580, f)), ui::Alignment::top) });
}

ui::View IslandSetupClosingPage::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    // Captures `f` and `scheme` by reference, which holds because the helper is called only while
    // `body` runs; it must not be kept in a view or callback.
    const auto tip = [&](const char* symbol, const char* title, const char* text) {
        return ui::HStack(ui::VerticalAlignment::top, scaled(10, f),
                          { ui::Image::system(symbol)
                                .font(ui::Font::system(scaled(13, f), ui::Weight::medium))
                                .foregroundStyle(setupAccentFill())
                                .frame(ui::size(scaled(18, f), scaled(17, f)))
                                .accessibilityHidden(true),
                            ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f),
                                       { ui::Text(title).font(ui::Font::system(scaled(13, f), ui::Weight::semibold)),
                                         ui::Text(text)
                                             .font(ui::Font::system(scaled(12, f), ui::Weight::regular))
                                             .foregroundStyle(setupSecondaryText(scheme))
                                             .fixedSize(false, true) }) })
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
            .accessibilityElement(ui::AccessibilityChildBehavior::combine);
    };
    const ui::View tips = ui::VStack(ui::HorizontalAlignment::leading, scaled(16, f),
                                     { tip("cursorarrow.motionlines", "Open the island", "Move the pointer to the notch at the top of the screen."),
                                       tip("gearshape", "Change anything later", "Every choice you made is in Settings."),
                                       tip("book", "Lessons stay close", "Settings › ⋯ › Learn Your Island walks you through again.") })
                              .frame(ui::maxWidth(scaled(420, f)), ui::Alignment::topLeading)
                              .padding(ui::Edge::top, scaled(28, f));
    // The visible title is hidden from screen readers because the switch speaks the same
    // `loginTitle`; otherwise it would be read twice. The switch gets the binding itself, so a
    // flip goes to the owner's value and the page needs no save step.
    const ui::View login = ui::HStack(ui::VerticalAlignment::center, scaled(14, f),
                                      { ui::Text(loginTitle).font(ui::Font::system(scaled(13, f), ui::Weight::medium)).accessibilityHidden(true),
                                        SettingsSwitch { .isOn = opensAtLogin, .spokenLabel = loginTitle } })
                               .fixedSize()
                               .padding(ui::Edge::top, scaled(26, f));
    return ui::VStack(ui::HorizontalAlignment::center, 0,
                      { IslandSetupHeading { "You're all set", "The island is ready. Here is where to go from here." }, tips, login })
        .padding(ui::Edge::bottom, scaled(6, f));
}

}

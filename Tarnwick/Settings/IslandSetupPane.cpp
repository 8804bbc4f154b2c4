/*
 * Builds the frame a setup step sits in and the row of dots that shows how far the flow has come.
 * One flag, isConfirmingClose, picks between two footers: the usual one with buttons and dots, or
 * a question whether to put the setup off. The close mark raises the flag, Keep Going lowers it,
 * and so does a change of step. The pane never moves the flow itself: moving on, going back and
 * closing are callbacks and views handed in by the caller.
 */
#include "Tarnwick/Settings/IslandSetupPane.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"

namespace tarnwick {

namespace {
// Used for raising and for lowering the question, so both directions move alike.
ui::Animation setupConfirmSpring() { return ui::Animation::spring(0.3, 0.9); }
}

// Dots carry no text, so this sentence speaks for the row: step number 3 in a flow of ten reads
// "Step 3 of 10".
std::string IslandSetupProgressDots::spokenLabel(IslandSetupStep current) {
    return "Step " + std::to_string(setupStepNumber(current)) + " of " + std::to_string(setupFlow.size());
}

// Compares step numbers, not enum values. With number 3 current, dots 1 and 2 get 0.34, dot 3 gets
// 0.64 in dark or 0.60 in light, and dot 4 onwards gets 0.14.
double IslandSetupProgressDots::dotOpacity(IslandSetupStep step, IslandSetupStep current, ui::ColorScheme scheme) {
    const int n = setupStepNumber(step), c = setupStepNumber(current);
    if (n == c) return scheme == ui::ColorScheme::dark ? 0.64 : 0.60;
    return n < c ? 0.34 : 0.14;
}

ui::View IslandSetupProgressDots::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    ui::Views dots;
    // At factor 1 the current dot is 16 wide and the others 6, all 6 high, so the row keeps the
    // same total width from step to step.
    for (const auto step : setupFlow)
        dots.push_back(ui::Capsule(ui::CornerStyle::continuous)
                           .fill(ui::primary.opacity(dotOpacity(step, current, scheme)))
                           .frame(ui::size(scaled(step == current ? 16 : 6, f), scaled(6, f))));
    return ui::HStack(ui::VerticalAlignment::center, scaled(6, f), std::move(dots))
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(spokenLabel(current));
}

ui::View IslandSetupPane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    const auto confirming = heldState(isConfirmingClose);
    // A pane without onClose cannot ask, even if the flag is still raised from an earlier step,
    // since Finish Later would have nothing to run.
    const bool showsConfirmation = confirming->get() && onClose;

    ui::View footer;
    if (showsConfirmation) {
        // The same lambda serves the click and the default-action shortcut, so the keyboard's
        // default answer is to stay in the setup.
        const auto keepGoing = [confirming] { ui::withAnimation(setupConfirmSpring(), [&] { confirming->set(false); }); };
        const ui::View row = ui::HStack(
            ui::VerticalAlignment::center, scaled(14, f),
            { ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f),
                         { ui::Text(confirmTitle).font(ui::Font::system(scaled(13, f), ui::Weight::semibold)),
                           ui::Text(confirmText)
                               .font(ui::Font::system(scaled(12, f), ui::Weight::regular))
                               .foregroundStyle(setupSecondaryText(scheme))
                               .fixedSize(false, true) }),
              ui::Spacer(scaled(12, f)),
              setupButton("Finish Later", onClose, IslandSetupSecondaryButtonStyle {}),
              ui::keyboardShortcut(setupButton("Keep Going", keepGoing, IslandSetupGradientButtonStyle {}),
                                   ui::KeyboardShortcut::defaultAction, keepGoing) });
        footer = ui::VStack(ui::HorizontalAlignment::center, scaled(14, f), { row });
    } else {
        ui::Views row;
        if (onBack) row.push_back(setupButton("Back", onBack, IslandSetupSecondaryButtonStyle {}));
        if (leadingTitle) row.push_back(setupButton(*leadingTitle, onLeading, IslandSetupTextButtonStyle {}));
        row.push_back(ui::Spacer());
        row.push_back(trailing);
        // The row is stretched to the full width and the dots are laid over its centre. As members
        // of the row they would shift with the widths of the buttons beside them.
        footer = ui::HStack(ui::VerticalAlignment::center, scaled(14, f), std::move(row))
                     .frame(ui::maxWidth(ui::infinity))
                     .overlay(IslandSetupProgressDots { step }, ui::Alignment::center);
    }
    // The two footers get different ids, so a switch counts as one view leaving and another
    // arriving, and the fade has something to run on.
    footer = footer.padding(ui::Edge::top, scaled(36, f)).transition(ui::AnyTransition::opacity()).id(showsConfirmation ? "confirm" : "footer");

    ui::View pane = ui::VStack(ui::HorizontalAlignment::center, 0, { content, footer });
    // The mark is hidden while the question shows, as Finish Later and Keep Going then answer it.
    if (onClose && !showsConfirmation) {
        const ui::View mark = ui::Image::system("xmark")
                                  .font(ui::Font::system(scaled(10, f), ui::Weight::bold))
                                  .foregroundStyle(ui::primary.opacity(dark ? 0.44 : 0.42))
                                  .frame(ui::size(scaled(24, f), scaled(24, f)))
                                  .background(ui::Circle().fill(ui::primary.opacity(dark ? 0.08 : 0.05)))
                                  .contentShape(ui::Circle());
        const ui::View close = ui::View(ui::Button(mark, [confirming] {
                                   ui::withAnimation(setupConfirmSpring(), [&] { confirming->set(true); });
                               }))
                                   .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                   .help(closeLabel)
                                   .accessibilityLabel(closeLabel);
        pane = pane.overlay(close, ui::Alignment::topTrailing);
    }
    // Moving to another step drops an open question, so it does not carry over to the next footer.
    // The tint and the themed flag are set outermost to reach the content, the footer and the
    // close mark alike.
    return pane.onChange(int(step), [confirming] { if (confirming->get()) confirming->set(false); })
        .environment<ui::TintKey>(setupTint())
        .environment<SetupThemedKey>(true);
}

}

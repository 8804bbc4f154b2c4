/*
 * Draws the timer widget's two pieces: a row of preset buttons that pass their minutes to start,
 * and the card of a current timer. The static helpers turn a preset's minutes into texts and a
 * ring fraction, and the private preset view picks the compact or the full form of them. The card
 * derives its layout from ringing and paused and sends presses to toggle and cancel. Neither piece
 * counts time: the shown time and the remaining fraction come from the owner.
 */
#include "Tarnwick/EdgeDock/EdgeDockTimerDetail.hpp"

#include <algorithm>

#include "Tarnwick/EdgeDock/EdgeDockContentFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

platform::Color edgeDockTimerInk(ui::ColorScheme scheme) { return edgeDockWidgetTint(EdgeDockWidget::timer, scheme); }

std::string EdgeDockTimerPresets::compactText(int minutes) {
    // The first test matters for 0, which is divisible by 60 and would otherwise read "0h". So 45
    // gives "45m", 90 gives "90m" and 120 gives "2h".
    if (minutes < 60 || minutes % 60 != 0) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h";
}

std::pair<std::string, std::string> EdgeDockTimerPresets::fullText(int minutes) {
    if (minutes < 60 || minutes % 60 != 0) return { std::to_string(minutes), "min" };
    // Only whole hours reach this line, so below 120 means exactly 60: "1" and "hour", while 120
    // gives "2" and "hours".
    return { std::to_string(minutes / 60), minutes < 120 ? "hour" : "hours" };
}

// The ring stands for one hour: 15 minutes fill a quarter of it, and 60 or more fill it whole.
// Negative minutes give an empty ring.
double EdgeDockTimerPresets::ringProgress(int minutes) { return std::clamp(std::min(minutes, 60) / 60.0, 0.0, 1.0); }

std::string EdgeDockTimerPresets::accessibilityLabel(int minutes) { return "Start a " + std::to_string(minutes) + " minute timer"; }

namespace {

struct EdgeDockTimerPreset {
    int minutes { 5 };
    platform::Color ink;
    bool isCompact { false };
    std::function<void()> action;
    // The one piece of state in the presets; it belongs to a single button, so hovering it tints
    // that button alone.
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const {
        ui::View label;
        if (isCompact) {
            label = ui::Text(EdgeDockTimerPresets::compactText(minutes))
                        .font(ui::Font::system(12.5, ui::Weight::semibold, ui::FontDesign::rounded).monospacedDigit())
                        .foregroundStyle(ui::ShapeStyle(ink))
                        .frame(ui::maxWidth(ui::infinity).height(30));
        } else {
            const auto [number, unit] = EdgeDockTimerPresets::fullText(minutes);
            label = ui::VStack(ui::HorizontalAlignment::center, 5,
                               { edgeDockProgressRing(EdgeDockTimerPresets::ringProgress(minutes), ink, 30, 3.5, env),
                                 ui::VStack(ui::HorizontalAlignment::center, 0,
                                            { ui::Text(number).font(ui::Font::system(19, ui::Weight::semibold, ui::FontDesign::rounded).monospacedDigit())
                                                  .foregroundStyle(ui::ShapeStyle(ui::primary)),
                                              ui::Text(unit).font(ui::Font::system(10)).foregroundStyle(edgeDockDetailQuiet(env)) }) })
                        .frame(ui::maxWidth(ui::infinity).height(84));
        }
        const auto shape = ui::RoundedRectangle(isCompact ? 9 : 14, ui::CornerStyle::continuous);
        // The content shape matches the background, so that the whole rounded area reacts to the
        // pointer and not just the text.
        label = label.background(shape.fill(ui::ShapeStyle(ink.multipliedAlpha(isHovered.get() ? 0.24 : 0.14)))).contentShape(shape);
        // The binding is captured by value, so the hover handler can write the state without
        // referring to this view.
        const auto hover = isHovered.binding();
        return ui::View(ui::Button(label, action))
            .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
            .onHover([hover](bool h) { hover.set(h); })
            .accessibilityLabel(EdgeDockTimerPresets::accessibilityLabel(minutes));
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View EdgeDockTimerPresets::body(const ui::Environment& env) const {
    const platform::Color ink = edgeDockTimerInk(env.get<ui::ColorSchemeKey>());
    std::vector<ui::View> buttons;
    for (const int m : minutes) {
        // Each closure gets its own copy of the callback and its minutes; an empty callback makes
        // the press do nothing.
        const auto s = start;
        buttons.push_back(EdgeDockTimerPreset { m, ink, isCompact, [s, m] {
                                                   if (s) s(m);
                                               } });
    }
    return ui::HStack(ui::VerticalAlignment::center, 8, buttons);
}

ui::View EdgeDockTimerDetail::body(const ui::Environment& env) const {
    const platform::Color ink = edgeDockTimerInk(env.get<ui::ColorSchemeKey>());
    ui::View text = ui::Text(time)
                        .font(ringing ? ui::Font::system(30, ui::Weight::semibold, ui::FontDesign::rounded).monospacedDigit()
                                      : ui::Font::system(44, ui::Weight::light, ui::FontDesign::rounded).monospacedDigit())
                        .foregroundStyle(ringing ? ui::ShapeStyle(ink) : ui::ShapeStyle(ui::primary))
                        .lineLimit(1)
                        .minimumScaleFactor(0.6)
                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    std::vector<ui::View> row { text };
    // A ringing timer has nothing left to pause, so its row holds just the dismiss button.
    if (!ringing)
        row.push_back(EdgeDockSquareButton { paused ? "play.fill" : "pause.fill", paused ? "Resume timer" : "Pause timer", std::nullopt, ink,
                                             std::nullopt, 40.0, 40, true, toggle });
    // Both forms call cancel; the owner has to tell dismissing from cancelling by its own timer
    // state.
    row.push_back(ringing ? EdgeDockSquareButton { "stop.fill", "Dismiss timer", std::nullopt, ink, std::nullopt, 40.0, 40, true, cancel }
                          : EdgeDockSquareButton { "xmark", "Cancel timer", std::nullopt, ink, false, 40.0, 40, true, cancel });
    ui::View card = ui::HStack(ui::VerticalAlignment::center, 8, row).padding(ui::Edge::horizontal, 14);
    // Lifts the row a little to make room for the foot meter. It comes before the fixed height, so
    // the card stays 74 points tall in every state.
    if (!ringing) card = card.padding(ui::Edge::bottom, 4);
    card = card.frame(ui::height(74)).background(ui::Color(ink.multipliedAlpha(0.1)));
    if (!ringing) card = card.overlay(EdgeDockFootMeter { remainingFraction, ink }, ui::Alignment::bottom);
    // Clipping comes last, so that the background and the meter along the bottom edge both follow
    // the rounded corners.
    return card.clipShape(ui::RoundedRectangle(14, ui::CornerStyle::continuous));
}

}

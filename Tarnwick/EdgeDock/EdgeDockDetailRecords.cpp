/*
 * Picks the accent colour of a widget kind and turns the battery list into the rows its detail
 * draws. The row builder asks for the power line just for its first entry, which it pairs with the
 * battery snapshot; later entries get an empty subtitle. Nothing here keeps state between calls.
 */
#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"

namespace tarnwick {

platform::Color edgeDockWidgetTint(EdgeDockWidget widget, ui::ColorScheme scheme) {
    const bool dark = scheme == ui::ColorScheme::dark;
    using P = platform::Color;
    const auto named = [dark](EdgeDockColor c) { return c.resolved(dark); };
    switch (widget) {
    case EdgeDockWidget::nowPlaying: return dark ? named(EdgeDockColor::pink()) : P::rgb(0.85, 0.1, 0.35);
    case EdgeDockWidget::nextEvent: return dark ? P::rgb(1.0, 0.27, 0.23) : P::rgb(0.84, 0.0, 0.08);
    case EdgeDockWidget::clipboard: return dark ? P::rgb(0.8, 0.51, 0.96) : P::rgb(0.55, 0.22, 0.8);
    case EdgeDockWidget::systemActivity: return dark ? P::rgb(0.29, 0.64, 1.0) : P::rgb(0.0, 0.251, 0.867);
    case EdgeDockWidget::downloads:
    case EdgeDockWidget::deviceBatteries: return dark ? named(EdgeDockColor::green()) : P::rgb(0.1, 0.5, 0.2);
    case EdgeDockWidget::weather:
    case EdgeDockWidget::home: return dark ? named(EdgeDockColor::cyan()) : P::rgb(0.0, 0.251, 0.867);
    case EdgeDockWidget::timer: return dark ? named(EdgeDockColor::orange()) : P::rgb(0.7, 0.19, 0.0);
    }
    // Reached just for a value outside the cases above; it repeats the timer's orange.
    return dark ? named(EdgeDockColor::orange()) : P::rgb(0.7, 0.19, 0.0);
}

std::string EdgeDockBatteryDetailItem::powerLine(const EdgeDockBatteryEntry& computer, const BatterySnapshot& b) {
    if (!computer.percent) return "On power";
    // An absent, zero or negative time leaves the wording to the flags, with charging tested
    // before plugged in.
    if (!b.timeRemaining || *b.timeRemaining < 1) return b.isCharging ? "Charging" : b.isPluggedIn ? "Plugged in" : "On battery";
    const int m = *b.timeRemaining;
    // On battery with 125 minutes, 125 / 60 = 2 and 125 % 60 = 5, so the line reads "2h 05m left".
    const std::string t = formatted("%dh %02dm", m / 60, m % 60);
    if (b.isCharging) return "Charging \u00B7 " + t + " to full";
    if (b.isPluggedIn) return "Plugged in";
    return t + " left";
}

std::vector<EdgeDockBatteryDetailItem> EdgeDockBatteryDetailItem::rows(const std::vector<EdgeDockBatteryEntry>& entries,
                                                                       const BatterySnapshot& battery) {
    std::vector<EdgeDockBatteryDetailItem> out;
    for (const auto& e : entries) {
        // Must be read before the push, while the list is still empty for the first entry. The
        // initialiser below is positional, so it follows the field order of the struct.
        const bool first = out.empty();
        out.push_back({ e.id, first ? computerRowName : e.name, e.symbol, e.value, e.percent,
                        first ? powerLine(e, battery) : std::string(), e.isCharging });
    }
    return out;
}

}

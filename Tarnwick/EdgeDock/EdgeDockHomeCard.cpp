/*
 * Draws the Home card from a summary: a header with name, room, main value and state beside a
 * symbol, then at most one row of controls. The tone picks one ink that colours the state line,
 * the symbol and the controls. The line helpers return nothing when their text would repeat what
 * the card already shows, and the body then leaves that line out. Two capsule button styles live
 * here too; the body uses the first for its action button.
 */
#include "Tarnwick/EdgeDock/EdgeDockHomeCard.hpp"

#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

// Warm and warning share orange. Cool changes its hue with the scheme, cyan in dark and blue in
// light, while the other tones keep one named colour and let it resolve.
platform::Color EdgeDockHomeCard::tint(EdgeDockHomeSummary::Tone tone, bool dark) {
    using T = EdgeDockHomeSummary::Tone;
    switch (tone) {
    case T::neutral: return EdgeDockColor::primary().resolved(dark);
    case T::warm:
    case T::warning: return EdgeDockColor::orange().resolved(dark);
    case T::cool: return (dark ? EdgeDockColor::cyan() : EdgeDockColor::blue()).resolved(dark);
    case T::secure: return EdgeDockColor::green().resolved(dark);
    }
    return EdgeDockColor::primary().resolved(dark);
}

std::optional<std::string> EdgeDockHomeCard::stateLine() const {
    if (summary.state == summary.compact) return std::nullopt;
    std::string line = summary.state;
    // Takes the main value out of the state line, as it stands in large type above. Writing the
    // separator as "|", a compact of "21" and a state of "21|Heating" leave "Heating". A value at
    // the end, with no separator after it, stays. An empty compact is skipped, since the cut would
    // then be the bare separator and would strip them all.
    const std::string cut = summary.compact + edgeDockPartSeparator;
    if (!summary.compact.empty())
        for (auto at = line.find(cut); at != std::string::npos; at = line.find(cut)) line.erase(at, cut.size());
    return line;
}

std::optional<std::string> EdgeDockHomeCard::roomLine() const {
    // The room is dropped when it is absent, empty or the same as the name printed above it.
    if (!room || room->empty() || *room == summary.name) return std::nullopt;
    return room;
}

ui::ButtonStyle EdgeDockHomeActionStyle::style() const {
    // Copied out of the struct because the body calls this on a temporary, which is gone by the
    // time the button is drawn.
    const auto fill = tint;
    return [fill](const ui::ButtonStyleConfiguration& c) {
        const auto capsule = ui::Capsule(ui::CornerStyle::continuous);
        return c.label.font(ui::Font::system(12, ui::Weight::semibold))
            .foregroundStyle(ui::primary)
            .padding(EdgeInsets { 0, 16, 0, 16 })
            .frame(ui::height(30))
            .background(capsule.fill(ui::ShapeStyle(fill.multipliedAlpha(fillOpacity(c.isPressed, c.isHovered)))))
            .contentShape(capsule);
    };
}

// Captures nothing and sets no text colour, so the label keeps the colour given from outside. The
// content shape makes the whole capsule respond, padding included.
ui::ButtonStyle EdgeDockDetailActionStyle::style() {
    return [](const ui::ButtonStyleConfiguration& c) {
        const auto capsule = ui::Capsule(ui::CornerStyle::continuous);
        return c.label.font(ui::Font::system(12, ui::Weight::semibold))
            .padding(EdgeInsets { 0, 14, 0, 14 })
            .frame(ui::height(26))
            .background(capsule.fill(ui::primary.opacity(fillOpacity(c.isPressed, c.isHovered))))
            .contentShape(capsule);
    };
}

ui::View EdgeDockHomeCard::body(const ui::Environment& env) const {
    const bool dark = edgeDockDetailIsDark(env);
    const auto ink = tint(summary.tone, dark);
    std::vector<ui::View> column;
    if (showsName) {
        column.push_back(ui::Text(summary.name).font(ui::Font::system(14, ui::Weight::semibold)).lineLimit(2));
        if (const auto r = roomLine()) column.push_back(ui::Text(*r).font(ui::Font::system(11)).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1));
    }
    // A card with a target shows its reading at 48, any other at 30. Long text shrinks to 0.7 of
    // that, 33.6 or 21, before it is cut to the single line.
    column.push_back(ui::Text(summary.compact)
                         .font(ui::Font::system(target ? 48 : 30, ui::Weight::light, ui::FontDesign::rounded).monospacedDigit())
                         .lineLimit(1)
                         .minimumScaleFactor(0.7));
    if (const auto line = stateLine())
        column.push_back(ui::Text(*line).font(ui::Font::system(12, ui::Weight::medium)).foregroundStyle(ui::ShapeStyle(ink)));
    ui::View header = ui::HStack(ui::VerticalAlignment::center, 16,
                                 { ui::VStack(ui::HorizontalAlignment::leading, 5, column), ui::Spacer(0),
                                   ui::View(ui::Image::system(summary.symbol))
                                       .font(ui::Font::system(43, ui::Weight::light))
                                       .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical)
                                       .foregroundStyle(ui::ShapeStyle(ink))
                                       .frame(ui::size(64, 64))
                                       .accessibilityHidden(true) });
    std::vector<ui::View> rows { header };
    // A target wins over an action: with both set, the card shows the minus and plus row and no
    // action button. Disabling the row as a whole covers both of its buttons.
    if (target) {
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, 12,
                                  { ui::Text("Target").font(ui::Font::system(12)).foregroundStyle(edgeDockDetailQuiet(env)), ui::Spacer(0),
                                    EdgeDockDetailButton { "minus", "Lower " + summary.name + " temperature", ink, onDecrease },
                                    ui::Text(*target)
                                        .font(ui::Font::system(20, ui::Weight::medium, ui::FontDesign::rounded).monospacedDigit())
                                        .frame(ui::minWidth(42))
                                        .accessibilityLabel("Target temperature " + *target),
                                    EdgeDockDetailButton { "plus", "Raise " + summary.name + " temperature", ink, onIncrease } })
                           .disabled(!isEnabled));
    } else if (actionTitle) {
        // The action style looks just at pressed and hovered, so the dimming of a disabled button
        // is applied here.
        rows.push_back(ui::View(ui::Button(ui::Text(*actionTitle), onAction))
                           .environment<ui::ButtonStyleKey>(EdgeDockHomeActionStyle { ink }.style())
                           .disabled(!isEnabled)
                           .opacity(isEnabled ? 1 : 0.45)
                           .accessibilityLabel(*actionTitle + ", " + summary.name));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 20, rows)
        .padding(EdgeInsets { 5, 0, 5, 0 })
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading);
}

}

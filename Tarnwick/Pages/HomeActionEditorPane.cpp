/*
 * Draws the system actions as cards and turns a tap into a new action on the bound tile. The tap
 * runs select, which writes the tile; the changed action then reaches onChange in body, where
 * syncLabelAndSymbol brings the label and symbol into step with a second write. The same step runs
 * when the pane appears, so a tile that arrives with other wording is put right without a tap.
 */
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"

#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {
using Kind = TileAction::Kind;
}

std::vector<std::vector<Kind>> HomeActionEditorPane::rows() {
    std::vector<std::vector<Kind>> out;
    for (const Kind kind : TileAction::systemKinds()) {
        // A row is opened at the start and whenever the last one is full: ten kinds give rows of
        // four, four and two.
        if (out.empty() || out.back().size() == 4) out.emplace_back();
        out.back().push_back(kind);
    }
    return out;
}

void HomeActionEditorPane::select(Kind kind) const {
    Tile t = tile.get();
    // Tapping the selected card writes nothing, so the existing action isn't replaced by a newly
    // made one.
    if (t.action.kind == kind) return;
    t.action = TileAction::make(kind, "");
    tile.set(std::move(t));
}

void HomeActionEditorPane::syncLabelAndSymbol(const TileAction& action) const {
    Tile t = tile.get();
    const std::string label = action.defaultLabel();
    const std::string symbol(TileAction::defaultSystemImage(action.kind));
    bool changed = false;
    if (t.label != label) {
        t.label = label;
        changed = true;
    }
    if (t.systemImage != symbol) {
        t.systemImage = symbol;
        changed = true;
    }
    // Both fields go out in one write, and a tile already in step causes none.
    if (changed) tile.set(std::move(t));
}

ui::View HomeActionEditorPane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const platform::Color accent = ui::hierarchicalColor(0, env.get<ui::ColorSchemeKey>()).multipliedAlpha(0.68);
    const Tile current = tile.get();
    const auto self = std::make_shared<const HomeActionEditorPane>(*this);
    ui::Views rowViews;
    for (const auto& row : rows()) {
        ui::Views cards;
        for (const Kind kind : row)
            cards.push_back(ui::View(ActionCard { .kind = kind,
                                                  .isSelected = current.action.kind == kind,
                                                  .accent = accent,
                                                  .onTap = [self, kind] { self->select(kind); } })
                                .frame(ui::width(scaled(104, f)))
                                .id(std::size_t(kind)));
        rowViews.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(8, f), std::move(cards)).frame(ui::maxWidth(ui::infinity)));
    }
    // Four cards of 104 and three gaps of 8 make the 440; the padding of 10 on each side makes the
    // full width of 460.
    return ui::VStack(ui::HorizontalAlignment::center, scaled(8, f), std::move(rowViews))
        .frame(ui::width(scaled(440, f)))
        .padding(scaled(10, f))
        .frame(ui::width(scaled(width, f)))
        .onAppear([self] { self->syncLabelAndSymbol(self->tile.get().action); })
        .onChange(current.action, [self](const TileAction&, const TileAction& now) { self->syncLabelAndSymbol(now); });
}

}

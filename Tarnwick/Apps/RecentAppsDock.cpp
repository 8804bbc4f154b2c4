#include "Tarnwick/Apps/RecentAppsDock.hpp"

#include <algorithm>

#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {
int ceilDiv(int a, int b) { return (a + b - 1) / b; }
}

int RecentAppsDock::columnCount(int items) {
    if (items <= 0) return 1;
    const int rows = ceilDiv(items, 5);
    return ceilDiv(items, rows);
}

Size RecentAppsDock::gridSize(int items, bool xcodeContextChoices) {
    const int columns = columnCount(items);
    const int rows = std::max(1, items > 0 ? ceilDiv(items, columns) : 0);
    return { 360, rows * 64.0 + (rows - 1) * 8.0 + 24 + (xcodeContextChoices ? 53.2 : 0) };
}

}

namespace tarnwick {

ui::View RecentAppsDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double side = 48 * artworkScale;
    ui::Views cells;
    for (const Tile& tile : tiles) {
        const auto open = onOpenApp;
        const auto actions = onShowActions;
        ui::View icon = ui::View(TileIconView { .tile = tile, .isPinned = isPinned, .isMuted = isMuted, .symbolSize = 18 })
                            .frame(ui::size(side * f, side * f))
                            .contentShape(ui::Rectangle())
                            .onTapGesture([open, tile] {
                                if (open) open(tile);
                            })
                            .onSecondaryClick([actions, tile](Point) {
                                if (actions) actions(tile);
                            })
                            .accessibilityElement()
                            .accessibilityLabel(tile.label)
                            .accessibilityAddTraits(ui::AccessibilityTraits::isButton());
        cells.push_back(icon.id(tile.id.uuidString()));
    }
    const bool horizontal = orientation != ui::Axis::vertical;
    const double spacing = std::max(0.0, 8 - spacingReduction) * f;
    const ui::View row = horizontal ? ui::View(ui::HStack(spacing, std::move(cells))) : ui::View(ui::VStack(ui::HorizontalAlignment::center, spacing, std::move(cells)));
    return ui::View(ui::ScrollView { .axes = horizontal ? ui::ScrollAxes::horizontal : ui::ScrollAxes::vertical, .content = row, .showsIndicators = false })
        .frame(horizontal ? ui::height(side * f) : ui::width(side * f))
        .padding(horizontal ? ui::Edge::horizontal : ui::Edge::vertical, horizontalInset * f)
        .frame(horizontal ? ui::width(length * f) : ui::height(length * f))
        .disabled(isInteractionDisabled)
        .opacity(isVisible ? 1 : 0)
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Recent apps");
}

}

#include "Tarnwick/WindowShelf/WindowShelfDock.hpp"

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {

ui::View WindowShelfDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto bundle = [](const Tile& t) { return t.action.kind == TileAction::Kind::openApp ? std::optional(t.action.payload) : std::nullopt; };
    ui::Views cells;
    for (const Tile& tile : tiles) {
        const bool launcher = bundle(tile) == std::optional<std::string>(launcherBundleIdentifier);
        const bool selected = !launcher && bundle(tile) && bundle(tile) == bundle(selectedTile);
        const auto action = launcher ? onOpenApps : onSelect;
        ui::View icon = ui::View(TileIconView { .tile = tile, .isPinned = isPinned, .isMuted = isMuted, .symbolSize = 18 })
                            .frame(ui::size(48 * f, 48 * f))
                            .background(ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(selected ? 0.16 : 0)))
                            .contentShape(ui::Rectangle())
                            .onTapGesture([action, tile] {
                                if (action) action(tile);
                            })
                            .accessibilityElement()
                            .accessibilityLabel(tile.label)
                            .accessibilityAddTraits(selected ? ui::AccessibilityTraits::isButton() | ui::AccessibilityTraits::isSelected() : ui::AccessibilityTraits::isButton());
        cells.push_back(icon.id(tile.id.uuidString()));
    }
    const ui::Shape outline = ui::RoundedRectangle(21 * f, ui::CornerStyle::continuous);
    return ui::View(ui::ScrollView { .axes = ui::ScrollAxes::horizontal, .content = ui::HStack(8 * f, std::move(cells)), .showsIndicators = false })
        .frame(ui::height(48 * f))
        .padding(ui::Edge::horizontal, 14 * f)
        .frame(ui::size(width * f, height * f))
        .background(ui::View(DetachedIslandDockSurface { .outline = outline, .renderedHeight = height, .backgroundProgress = backgroundProgress }))
        .clipShape(outline)
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Window shelf apps");
}

}

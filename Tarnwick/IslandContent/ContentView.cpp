#include "Tarnwick/IslandContent/ContentView.hpp"

#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View ContentView::body(const ui::Environment&) const {
    const IslandPresentation& p = *presentation;
    const bool hiddenInClearMode = model->compactIslandMode.get() == IslandViewModel::CompactIslandMode::clear
        && !p.isExpanded() && !p.isIslandVisible();
    if (hiddenInClearMode) return ui::Color::clear.observe(*model).observe(p);
    const Size size = p.islandSize();
    const double scale = p.effectiveScale();
    const double radius = p.isExpanded() ? 26 : size.height / 2;
    return ui::RoundedRectangle(radius * scale, ui::CornerStyle::continuous)
        .fill(ui::Color::black)
        .frame(ui::size(size.width * scale, size.height * scale))
        .padding(ui::Edge::top, p.isIslandVisible() ? 4 : 0)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top)
        .observe(*model)
        .observe(p);
}

}

#include "Tarnwick/IslandContent/EarPanelView.hpp"

#include "Tarnwick/IslandContent/PlainPane.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View EarPanelView::body(const ui::Environment&) const {
    return plainPane(std::string(systemImage(slot)), std::string(title(slot)), {});
}

}

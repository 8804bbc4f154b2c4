#include "Tarnwick/IslandContent/SecondaryClick.hpp"

#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"

namespace tarnwick {

std::vector<std::weak_ptr<SecondaryClickRegion::Registration>>& SecondaryClickRegion::registry() {
    static auto* regions = new std::vector<std::weak_ptr<Registration>>;
    return *regions;
}

std::shared_ptr<SecondaryClickRegion::Registration> SecondaryClickRegion::add(Registration registration) {
    auto region = std::make_shared<Registration>(std::move(registration));
    registry().push_back(region);
    return region;
}

bool SecondaryClickRegion::handleRightMouseDown(const platform::Event& event) {
    if (event.type != platform::EventType::rightMouseDown) return false;
    auto& regions = registry();
    std::erase_if(regions, [](const auto& weak) { return weak.expired(); });
    const auto window = event.window.lock();
    if (!window) return false;
    const Point point = window->convertPointToContent(event.screenLocation);
    // A copy: an action may register or drop regions.
    const auto live = regions;
    for (const auto& weak : live) {
        const auto region = weak.lock();
        if (!region || region->window.lock() != window || !region->frame.contains(point)) continue;
        if (region->action) region->action();
        return true;
    }
    return false;
}

}

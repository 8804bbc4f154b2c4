#include "Platform/Panels.hpp"

#include <algorithm>

namespace tarnwick::platform {

std::shared_ptr<Panel> Panels::makeChildPanel(Panel& parent, ChildPanelKind kind, const Rect& frame) {
    PanelConfiguration configuration;
    configuration.contentRect = frame;
    configuration.hasShadow = true;
    // A child never sinks below its parent, which may float at the shielding level.
    configuration.level = kind == ChildPanelKind::popover ? std::max(parent.level(), int(WindowLevel::popUpMenu))
                                                          : parent.level();
    auto child = makePanel(configuration);
    if (!child) return nullptr;
    parent.addChildWindow(child);
    return child;
}

}

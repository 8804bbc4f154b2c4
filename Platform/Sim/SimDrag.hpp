#pragma once
#include <memory>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Platform/DragDestination.hpp"
#include "Platform/Pasteboard.hpp"

namespace tarnwick::platform::sim {

class SimEvents;
class SimPanel;
class SimPanels;

// A drag carrying pasteboard items across the screen, with the button held. Each move takes the pointer
// along and goes to the panel under it that takes mouse events, as the window server hands drags over:
// entered, updated while it stays, exited when it leaves for another place; a release drops it there.
class SimDrag {
public:
    // `source` is the object that started it in this application; null for another application's drag.
    SimDrag(SimPanels& panels, SimEvents& events, std::vector<PasteboardItem> items, const void* source = nullptr);
    ~SimDrag();
    SimDrag(const SimDrag&) = delete;
    SimDrag& operator=(const SimDrag&) = delete;

    // Moves to a global point; answers what the panel there answered (none off our panels).
    DragOperation moveTo(Point screenPoint);
    // Releases at the last point; true when a destination performed the drop. The drag is over after it.
    bool drop();
    // Ends the drag without a drop (escape), as the destination sees it leave.
    void cancel();

    bool isOver() const { return m_over; }

private:
    DraggingInfo infoAt(Point screenPoint) const;

    SimPanels& m_panels;
    SimEvents& m_events;
    std::vector<PasteboardItem> m_items;
    const void* m_source;
    std::weak_ptr<SimPanel> m_panel;
    DragDelivery m_delivery;
    Point m_location;
    bool m_over { false };
};

// A file's item as a file manager puts it on a drag.
PasteboardItem fileItem(std::string_view fileUrl);
// A web link's item.
PasteboardItem linkItem(std::string_view url);

}

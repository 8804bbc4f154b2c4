/*
 * Drives one drag over the simulated panels, turning pointer moves into the enter, update, exit
 * and drop calls a destination expects. It remembers the panel last under the pointer, weakly, and
 * is over after one drop or cancel.
 */
#include "Platform/Sim/SimDrag.hpp"

#include "Platform/Sim/SimEvents.hpp"
#include "Platform/Sim/SimPanels.hpp"

namespace tarnwick::platform::sim {

SimDrag::SimDrag(SimPanels& panels, SimEvents& events, std::vector<PasteboardItem> items, const void* source)
    : m_panels(panels), m_events(events), m_items(std::move(items)), m_source(source), m_location(events.mouseLocation()) {}

// A drag abandoned halfway still tells its destination that it left.
SimDrag::~SimDrag() { cancel(); }

DraggingInfo SimDrag::infoAt(Point screenPoint) const {
    const auto panel = m_panel.lock();
    const Point local = panel ? panel->convertPointToContent(screenPoint) : screenPoint;
    return DraggingInfo::ofItems(local, m_items, m_source);
}

DragOperation SimDrag::moveTo(Point screenPoint) {
    if (m_over) return DragOperation::none;
    m_location = screenPoint;
    m_events.warpTo(screenPoint);
    const auto under = m_panels.panelAt(screenPoint);
    if (under != m_panel.lock()) {
        // The old panel's exit comes first, and m_panel must change before infoAt, which converts
        // the point through it.
        m_delivery.exited();
        m_panel = under;
    }
    if (!under || !under->content()) return DragOperation::none;
    return m_delivery.moved(under->content(), infoAt(screenPoint));
}

bool SimDrag::drop() {
    if (m_over) return false;
    // Set before delivering, so the destructor's cancel does not send an exit after the drop.
    m_over = true;
    if (!m_panel.lock()) return false;
    return m_delivery.dropped(infoAt(m_location));
}

void SimDrag::cancel() {
    if (m_over) return;
    m_over = true;
    m_delivery.exited();
}

PasteboardItem fileItem(std::string_view fileUrl) {
    PasteboardItem item;
    item.setString(pasteboardType::fileURL, fileUrl);
    return item;
}

PasteboardItem linkItem(std::string_view url) {
    PasteboardItem item;
    item.setString(pasteboardType::url, url);
    return item;
}

}

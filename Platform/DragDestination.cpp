#include "Platform/DragDestination.hpp"

#include "Foundation/Url.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Pasteboard.hpp"

namespace tarnwick::platform {

DraggingInfo DraggingInfo::ofItems(Point location, const std::vector<PasteboardItem>& items, const void* source) {
    DraggingInfo info { location, source, std::nullopt, int(items.size()) };
    std::vector<std::string> files;
    bool anyUrl = false;
    for (const auto& item : items) {
        if (item.dataForType(pasteboardType::url)) anyUrl = true;
        const auto text = item.stringForType(pasteboardType::fileURL);
        if (!text) continue;
        anyUrl = true;
        // Read as file URLs only: a file-URL entry that holds another scheme is not one.
        if (const auto url = Url::parse(*text); url && url->isFileUrl()) files.push_back(*text);
    }
    if (anyUrl) info.urls = std::move(files);
    return info;
}

DragDestination* DragDelivery::destination() const {
    const auto content = m_content.lock();
    return content ? content->dragDestination() : nullptr;
}

DragOperation DragDelivery::moved(const std::shared_ptr<PanelContent>& content, const DraggingInfo& drag) {
    // New content under the same drag: the old destination sees the drag leave first.
    if (m_inside && m_content.lock() != content) exited();
    m_content = content;
    m_last = drag;
    auto* dest = destination();
    if (!dest) {
        m_inside = false;
        return m_answer = DragOperation::none;
    }
    if (!m_inside) {
        m_inside = true;
        return m_answer = dest->draggingEntered(drag);
    }
    return m_answer = dest->draggingUpdated(drag);
}

void DragDelivery::exited() {
    const bool was = m_inside;
    m_inside = false;
    m_answer = DragOperation::none;
    if (auto* dest = destination(); dest && was) dest->draggingExited(m_last);
}

bool DragDelivery::dropped(const DraggingInfo& drag) {
    if (!m_inside) return false;
    m_last = drag;
    if (m_answer != DragOperation::copy) {
        exited();
        return false;
    }
    m_inside = false;
    m_answer = DragOperation::none;
    auto* dest = destination();
    if (!dest) return false;
    const bool performed = dest->prepareForDragOperation(drag) && dest->performDragOperation(drag);
    // Concluded even when refused, so no destination is left holding a drag that is over.
    dest->concludeDragOperation(drag);
    return performed;
}

}

#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {

class PanelContent;
struct PasteboardItem;

// What a destination answers for a drag over it; a drop happens only where the last answer was copy.
enum class DragOperation { none, copy };

// A drag over a panel, as the window system reports it.
struct DraggingInfo {
    // In the panel's content coordinates (top left, y down).
    Point location;
    // The object that started the drag when this application did; null for a drag from another application.
    const void* source { nullptr };
    // The drag's URLs read as file URLs only, in the drag's order; absent when the drag carries no URLs.
    std::optional<std::vector<std::string>> urls;
    // How many items the drag carries (file URLs or not); absent when it gives no item list.
    std::optional<int> itemCount;

    bool isFromThisApplication() const { return source != nullptr; }
    // The info of a drag carrying these items: file URLs from the items' file-URL data, one item each.
    static DraggingInfo ofItems(Point location, const std::vector<PasteboardItem>& items, const void* source = nullptr);
};

// The drop destination of a panel's content. Calls arrive on the main thread.
class DragDestination {
public:
    virtual ~DragDestination() = default;

    virtual DragOperation draggingEntered(const DraggingInfo& drag) = 0;
    virtual DragOperation draggingUpdated(const DraggingInfo& drag) = 0;
    virtual void draggingExited(const DraggingInfo& drag) = 0;
    virtual bool prepareForDragOperation(const DraggingInfo& drag) = 0;
    virtual bool performDragOperation(const DraggingInfo& drag) = 0;
    virtual void concludeDragOperation(const DraggingInfo& drag) = 0;
};

// One drag over one panel, handed to its content's destination in the window system's order: entered on
// the first move over the panel, updated on each later one, exited when the drag leaves. A drop where the
// last answer was copy is prepare, perform when prepare agreed, then concluded; elsewhere it is an exit.
class DragDelivery {
public:
    // The drag is over `content` at `drag.location`; answers none where the content takes no drags.
    DragOperation moved(const std::shared_ptr<PanelContent>& content, const DraggingInfo& drag);
    // The drag left the panel (or was cancelled), with the last info it had.
    void exited();
    // Released over the panel; true when the destination performed the drop.
    bool dropped(const DraggingInfo& drag);

    bool isInside() const { return m_inside; }

private:
    DragDestination* destination() const;

    std::weak_ptr<PanelContent> m_content;
    DraggingInfo m_last;
    DragOperation m_answer { DragOperation::none };
    bool m_inside { false };
};

}

#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick {

class IslandHostingView;
class IslandPresentation;

// A drag over an island panel, as the window system reports it.
struct DraggingInfo {
    // In the panel's content coordinates (top left, y down).
    Point location;
    // The view that started the drag when it is one of ours; null for a drag from another application.
    const void* source { nullptr };
    // The pasteboard's URLs read with the file-URL-only option; absent when nothing could be read.
    std::optional<std::vector<std::string>> urls;
    // The pasteboard's item count; absent when it gives no item list.
    std::optional<int> itemCount;
};

enum class DragOperation { none, copy };

// The hosting view's own drag behaviour: files dragged onto the island body open the Files pane and are
// added to the Pinned list. Every call it does not handle goes to `platform`, the content's drop targets.
class FilesDragIntake {
public:
    static constexpr const char* skippedMessagePrefix = "Only existing files and folders were added. ";
    static constexpr const char* skippedMessageSuffix = " unsupported items were skipped.";

    struct PlatformBehaviour {
        std::function<DragOperation(const DraggingInfo&)> entered, updated;
        std::function<void(const DraggingInfo&)> exited, concluded;
        std::function<bool(const DraggingInfo&)> prepare, perform;
    };

    explicit FilesDragIntake(IslandHostingView& view) : m_view(view) {}
    PlatformBehaviour platform;

    static std::vector<std::filesystem::path> droppedFileURLs(const DraggingInfo& drag);
    bool canAcceptFilesDrag(const DraggingInfo& drag) const;

    DragOperation draggingEntered(const DraggingInfo& drag);
    DragOperation draggingUpdated(const DraggingInfo& drag);
    void draggingExited(const DraggingInfo& drag);
    bool prepareForDragOperation(const DraggingInfo& drag);
    bool performDragOperation(const DraggingInfo& drag);
    void concludeDragOperation(const DraggingInfo& drag);

private:
    void endDrag(const DraggingInfo& drag, const std::function<void(const DraggingInfo&)>& fallback);
    IslandHostingView& m_view;
};

}

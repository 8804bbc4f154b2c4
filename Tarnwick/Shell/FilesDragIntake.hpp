#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DragDestination.hpp"

namespace tarnwick {

class IslandHostingView;
class IslandPresentation;

using DraggingInfo = platform::DraggingInfo;
using DragOperation = platform::DragOperation;

// The hosting view's own drag behaviour: files dragged onto the island body open the Files pane and are
// added to the Pinned list. Every call it does not handle goes to `platform`, the content's drop targets.
class FilesDragIntake final : public platform::DragDestination {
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

    DragOperation draggingEntered(const DraggingInfo& drag) override;
    DragOperation draggingUpdated(const DraggingInfo& drag) override;
    void draggingExited(const DraggingInfo& drag) override;
    bool prepareForDragOperation(const DraggingInfo& drag) override;
    bool performDragOperation(const DraggingInfo& drag) override;
    void concludeDragOperation(const DraggingInfo& drag) override;

private:
    // The Files pane takes a drag of files over the body while the pane is not already showing.
    bool takesDrag(const DraggingInfo& drag) const;
    DragOperation take();
    void endDrag(const DraggingInfo& drag, const std::function<void(const DraggingInfo&)>& fallback);
    IslandHostingView& m_view;
};

}

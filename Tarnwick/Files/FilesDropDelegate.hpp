#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/DragDestination.hpp"
#include "UI/DropDestination.hpp"

namespace tarnwick {

class FilesActivitySession;
class FilesTrayStore;

// The drop target of the Files pane (no `beforeID`) or of one tile: files dragged in are pinned through the
// session's one intake; the tray's own tiles dragged in arranging mode reorder. A plain value, copied freely.
struct FilesDropDelegate {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    std::optional<Uuid> beforeID;

    bool validateDrop(const platform::DraggingInfo& info) const;
    void dropEntered(const platform::DraggingInfo& info) const;
    platform::DragOperation dropUpdated(const platform::DraggingInfo& info) const;
    void dropExited(const platform::DraggingInfo& info) const;
    // False only for a drop without file URLs.
    bool performDrop(const platform::DraggingInfo& info) const;

    // The delegate as the view layer's drop destinations call it.
    ui::DropDelegate viewDelegate() const;

    // One dragged URL as a file; none for another kind of address. A file URL is there at once here.
    static std::optional<std::filesystem::path> fileURL(const std::string& url);
};

// How long the count of a finished drop stays shown.
inline constexpr double filesDropMessageLifetime = 4;

// The session's one intake of files into Pinned (drops, the island's own drag, the pin action): pins them,
// shows Pinned with the added entries selected and tells the count; the number of entries it selected.
Task<std::size_t> addDroppedFiles(std::shared_ptr<FilesActivitySession> session, std::vector<std::filesystem::path> urls,
                                  std::shared_ptr<FilesTrayStore> store);

// The running intakes of a session, keyed by the session object's own identity (never its address, which a
// later session could reuse); while one runs, the pane stays a drop target.
int pendingDropIntakes(const FilesActivitySession& session);
void beginDropIntake(FilesActivitySession& session);
void endDropIntake(FilesActivitySession& session);

}

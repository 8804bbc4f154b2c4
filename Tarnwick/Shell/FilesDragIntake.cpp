/*
 * Decides for each drag over the island whether the Files pane takes it or the content's own drop
 * targets in `platform` do. The view's handlesFilesIntakeDrag carries that decision between calls:
 * take() sets it on entry or on a later update, and endDrag() clears it on exit or conclusion.
 * While it is set, the content's targets hear nothing of the drag. A drop only queues the adding
 * of files on the main queue, so the drag can conclude before the files are in.
 */
#include "Tarnwick/Shell/FilesDragIntake.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"

namespace tarnwick {

// A drag without a URL list gives an empty result. Text that does not parse and URLs that are not
// files are left out without notice; the order is kept, duplicates are too, and nothing checks
// that a file exists.
std::vector<std::filesystem::path> FilesDragIntake::droppedFileURLs(const DraggingInfo& drag) {
    std::vector<std::filesystem::path> files;
    if (!drag.urls) return files;
    for (const auto& text : *drag.urls)
        if (const auto url = Url::parse(text); url && url->isFileUrl()) files.push_back(url->filePath());
    return files;
}

bool FilesDragIntake::canAcceptFilesDrag(const DraggingInfo& drag) const {
    const auto p = m_view.presentation.lock();
    if (!p || p->isShowingCommunication()) return false;
    // A drag that began in this view is refused, so the island does not take in its own items.
    if (drag.source == &m_view) return false;
    // Only the island body counts, not its docks.
    if (!m_view.localIslandRect().contains(m_view.localIslandPoint(drag.location))) return false;
    return !droppedFileURLs(drag).empty();
}

// Decides only whether to start an intake. take() opens the Files pane, so asking this again for a
// drag already taken would refuse it as soon as the pane shows; later steps use
// canAcceptFilesDrag() instead.
bool FilesDragIntake::takesDrag(const DraggingInfo& drag) const {
    const auto p = m_view.presentation.lock();
    if (!p || p->isFilesPaneVisible()) return false;
    if (FilesHooks::localDragInProgress && FilesHooks::localDragInProgress()) return false;
    return canAcceptFilesDrag(drag);
}

// The flag is set even if the presentation has gone, so the rest of the drag stays with the intake
// until endDrag().
DragOperation FilesDragIntake::take() {
    m_view.handlesFilesIntakeDrag = true;
    if (const auto p = m_view.presentation.lock()) {
        p->isFilesDragTargeted = true;
        p->syncPresentationStyle();
        p->openFiles();
    }
    return DragOperation::copy;
}

DragOperation FilesDragIntake::draggingEntered(const DraggingInfo& drag) {
    if (takesDrag(drag)) return take();
    return platform.entered ? platform.entered(drag) : DragOperation::none;
}

DragOperation FilesDragIntake::draggingUpdated(const DraggingInfo& drag) {
    if (!m_view.handlesFilesIntakeDrag) {
        // A drag that came in beside the body (over a dock, or before the island took it) is taken once it
        // reaches the body; the content's targets saw it enter, so they see it leave first.
        if (takesDrag(drag)) {
            if (platform.exited) platform.exited(drag);
            return take();
        }
        return platform.updated ? platform.updated(drag) : DragOperation::none;
    }
    // Leaving the body turns the highlight off and answers none, but the drag is not handed back
    // to the content. Moving back over the body makes it acceptable again.
    const bool ok = canAcceptFilesDrag(drag);
    if (const auto p = m_view.presentation.lock()) {
        p->isFilesDragTargeted = ok;
        p->syncPresentationStyle();
    }
    return ok ? DragOperation::copy : DragOperation::none;
}

// Exit and conclusion share this and differ only in the fallback. The fallback runs only for a
// drag the content handled, so its targets get no ending for one they had already seen leave.
void FilesDragIntake::endDrag(const DraggingInfo& drag, const std::function<void(const DraggingInfo&)>& fallback) {
    if (!m_view.handlesFilesIntakeDrag) {
        if (fallback) fallback(drag);
        return;
    }
    m_view.handlesFilesIntakeDrag = false;
    if (const auto p = m_view.presentation.lock()) {
        p->isFilesDragTargeted = false;
        p->syncPresentationStyle();
    }
}

void FilesDragIntake::draggingExited(const DraggingInfo& drag) { endDrag(drag, platform.exited); }
void FilesDragIntake::concludeDragOperation(const DraggingInfo& drag) { endDrag(drag, platform.concluded); }

bool FilesDragIntake::prepareForDragOperation(const DraggingInfo& drag) {
    // Tested again at the drop, since the pointer or the island's state may have changed since the
    // last update.
    if (m_view.handlesFilesIntakeDrag) return canAcceptFilesDrag(drag);
    return platform.prepare && platform.prepare(drag);
}

bool FilesDragIntake::performDragOperation(const DraggingInfo& drag) {
    if (!m_view.handlesFilesIntakeDrag) return platform.perform && platform.perform(drag);
    if (!canAcceptFilesDrag(drag)) return false;
    const auto p = m_view.presentation.lock();
    if (!p) return false;
    auto urls = droppedFileURLs(drag);
    const int items = drag.itemCount.value_or(int(urls.size()));
    // With 5 items and 3 file URLs, 2 were skipped. Without an item count the URL count stands in
    // and gives 0; a count below the number of URLs is also held at 0 and does not go negative.
    const int skipped = std::max(0, items - int(urls.size()));

    std::weak_ptr<IslandPresentation> weak = p;
    // The job holds the presentation weakly, so a presentation that goes away before the job runs
    // ends it with nothing added. True is returned below without waiting for the job.
    MainQueue::shared().async([weak, urls = std::move(urls), skipped] {
        auto presentation = weak.lock();
        if (!presentation) return;
        // Keeps the island until the add is done.
        auto finish = [presentation, skipped] {
            // Runs again after the add, as the pane may have been left since the drag was taken.
            // The skipped message follows the opening.
            presentation->openFiles();
            if (skipped > 0 && FilesHooks::setErrorMessage)
                FilesHooks::setErrorMessage(presentation->filesSession.get(),
                                            std::string(skippedMessagePrefix) + std::to_string(skipped)
                                                + skippedMessageSuffix);
            presentation->isFilesDragTargeted = false;
            presentation->syncPresentationStyle();
        };
        // The finishing step is handed to the hook to call when the add is done; with no hook set
        // it runs at once, so the highlight is still cleared.
        if (FilesHooks::addDroppedFiles) FilesHooks::addDroppedFiles(presentation->filesSession.get(), urls, finish);
        else finish();
    });
    return true;
}

}

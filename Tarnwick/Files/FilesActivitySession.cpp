#include "Tarnwick/Files/FilesActivitySession.hpp"

#include "Tarnwick/Files/FilesThumbnailCache.hpp"

#include "Tarnwick/Files/FileOperationCoordinator.hpp"

namespace tarnwick {

namespace {
template <class T, class V> void setIfChanged(Published<T>& field, V value) {
    if (!(field.get() == value)) field = std::move(value);
}
}

void FilesActivitySession::resetForClose() {
    setIfChanged(keepsIslandOpen, false);
    setIfChanged(isFilterEditing, false);
    setIfChanged(showsSources, false);
    setIfChanged(showsMore, false);
    setIfChanged(isArrangingTray, false);
    setIfChanged(showsConflict, false);
}

void FilesActivitySession::resetContentFit() {
    setIfChanged(fittedContentHeight, defaultFittedContentHeight);
    setIfChanged(isScrolledForMoreFiles, false);
}

void FilesActivitySession::stopObservingOperations() {
    m_conflict = Cancellable();
    m_operations.reset();
    setIfChanged(hasPendingConflict, false);
}

void FilesActivitySession::observeOperations(FileOperationCoordinator& coordinator) {
    m_operations = coordinator.weak_from_this();
    m_conflict = coordinator.conflict.sink([this](const auto& conflict) {
        setIfChanged(hasPendingConflict, conflict.has_value());
    });
}

const std::shared_ptr<FilesThumbnailCache>& FilesActivitySession::thumbnails() {
    if (!m_thumbnails)
        m_thumbnails = std::make_shared<FilesThumbnailCache>(std::make_shared<FilesThumbnailCache::ImageCache>(),
                                                             FilesThumbnailDiskStore::defaultDirectory());
    return m_thumbnails;
}

bool FilesActivitySession::handleEscape() {
    for (Published<bool>* open : { &showsMore, &showsSources, &isFilterEditing }) {
        if (!open->get()) continue;
        *open = false;
        return true;
    }
    return false;
}

}

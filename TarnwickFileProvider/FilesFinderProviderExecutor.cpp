/*
 * Keeps the table of operations that run or wait: submit() adds a progress, its queued block
 * removes it, and invalidate() cancels what is left.
 */
#include "TarnwickFileProvider/FilesFinderProviderExecutor.hpp"

#include <vector>

namespace tarnwick {

Error finderUserCancelledError() { return Error(kCocoaErrorDomain, platform::cocoaUserCancelled, "The operation was cancelled."); }

bool FilesFinderProviderExecutor::registerOperation(const Uuid& key,
                                                    const std::shared_ptr<platform::FileProviderProgress>& progress) {
    // One hold of the lock covers insertion and flag, so an operation is either in the map that
    // invalidate() copies or is told here to cancel.
    std::lock_guard hold(m_lock);
    m_operations[key] = progress;
    return m_invalidated;
}

void FilesFinderProviderExecutor::removeOperation(const Uuid& key) {
    std::lock_guard hold(m_lock);
    m_operations.erase(key);
}

std::size_t FilesFinderProviderExecutor::pendingOperations() const {
    std::lock_guard hold(m_lock);
    return m_operations.size();
}

void FilesFinderProviderExecutor::invalidate() {
    std::vector<std::shared_ptr<platform::FileProviderProgress>> cancelling;
    {
        std::lock_guard hold(m_lock);
        m_invalidated = true;
        for (const auto& [key, progress] : m_operations) cancelling.push_back(progress);
    }
    // Done after m_lock is released, because cancelling runs handlers and a std::mutex can't be
    // locked twice by one thread.
    for (const auto& progress : cancelling) progress->cancel();
}

}

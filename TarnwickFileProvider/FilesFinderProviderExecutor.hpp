/*
 * A submitted operation lives in two places: its progress in a locked map, where invalidate()
 * finds it, and its work and completion in a Callback that the queued block owns. Results and
 * cancellations both end in Callback::finish on the queue, so the first to get there is delivered
 * and the other is dropped. Instances must be owned by a shared_ptr, as make() provides, because
 * submit() gives the queue a strong reference to the executor.
 */
#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "Foundation/Result.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/FileProviderExtension.hpp"

// Runs the host's calls into the extension one at a time on a queue of its own: one progress per operation,
// its completion delivered exactly once, cancellation through the progress, and an invalidation that cancels
// whatever is still registered.
namespace tarnwick {

Error finderUserCancelledError();

class FilesFinderProviderExecutor : public std::enable_shared_from_this<FilesFinderProviderExecutor> {
public:
    static constexpr const char* queueLabel = "Tarnwick.FilesFinderProvider.callbacks";

    static std::shared_ptr<FilesFinderProviderExecutor> make() { return std::make_shared<FilesFinderProviderExecutor>(); }

    template <class Value>
    std::shared_ptr<platform::FileProviderProgress> submit(std::function<Result<Value>(platform::FileProviderProgress&)> work,
                                                           std::function<void(Result<Value>)> completion);
    void invalidate();
    // Operations submitted whose run has not finished.
    std::size_t pendingOperations() const;
    // Waits for everything queued so far (tests and teardown).
    bool drain(double timeoutSeconds = 10) { return m_queue.drain(timeoutSeconds); }
    bool isCurrent() const { return m_queue.isCurrent(); }

private:
    template <class Value> struct Callback {
        std::function<Result<Value>(platform::FileProviderProgress&)> work;
        std::function<void(Result<Value>)> completion;
        bool completed { false };  // only on the queue
        void finish(Result<Value> result) {
            if (completed) return;
            completed = true;
            completion(std::move(result));
        }
    };
    bool registerOperation(const Uuid& key, const std::shared_ptr<platform::FileProviderProgress>& progress);
    void removeOperation(const Uuid& key);

    // Guards m_invalidated and m_operations, which the callers' threads and the queue both touch.
    mutable std::mutex m_lock;
    bool m_invalidated { false };
    std::map<Uuid, std::shared_ptr<platform::FileProviderProgress>> m_operations;
    SerialQueue m_queue { queueLabel };
};

template <class Value>
std::shared_ptr<platform::FileProviderProgress> FilesFinderProviderExecutor::submit(
    std::function<Result<Value>(platform::FileProviderProgress&)> work, std::function<void(Result<Value>)> completion) {
    const Uuid key = Uuid::random();
    auto progress = std::make_shared<platform::FileProviderProgress>();
    auto callback = std::make_shared<Callback<Value>>();
    callback->work = std::move(work);
    callback->completion = std::move(completion);
    // Registered before the block is queued, since a quick run could otherwise call
    // removeOperation first and leave the entry in the map for good.
    const bool invalidated = registerOperation(key, progress);
    std::weak_ptr<FilesFinderProviderExecutor> weakSelf = weak_from_this();
    std::weak_ptr<Callback<Value>> weakCallback = callback;
    // Weak references keep the handler, which the progress holds, from prolonging the life of the
    // executor or the work. It posts to the queue instead of finishing at once, so a cancel during
    // the work lands behind it and the work's own result wins.
    progress->setCancellationHandler([weakSelf, weakCallback] {
        const auto self = weakSelf.lock();
        const auto cb = weakCallback.lock();
        if (!self || !cb) return;
        self->m_queue.async([cb] { cb->finish(finderUserCancelledError()); });
    });
    if (invalidated) progress->cancel();
    m_queue.async([self = shared_from_this(), progress, key, callback] {
        if (progress->isCancelled()) {
            callback->finish(finderUserCancelledError());
        } else {
            auto result = callback->work(*progress);
            if (result) progress->setCompletedUnitCount(1);
            callback->finish(std::move(result));
        }
        // Both branches come through here: a later cancel finds no handler, and
        // pendingOperations() drops after the completion has returned.
        progress->setCancellationHandler(nullptr);
        self->removeOperation(key);
    });
    return progress;
}

}

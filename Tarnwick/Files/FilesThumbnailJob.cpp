/*
 * Runs one thumbnail rendering as a race between the renderer's answer, a timeout and a
 * cancellation. begin() starts the timer and then the renderer, and the three outcomes meet in
 * finish(), which stores the first result and passes it to the waiter. The timer, the completion
 * and the queued cancel hold the job weakly, so none of them keeps a released job alive.
 */
#include "Tarnwick/Files/FilesThumbnailJob.hpp"

#include "Foundation/RunLoop.hpp"
#include "Platform/Thumbnails.hpp"

namespace tarnwick {

std::string FilesThumbnailFailure::errorDescription() const {
    switch (kind) {
    case Case::unavailable: return text;
    case Case::timedOut: return "The preview took too long. Try again.";
    case Case::cancelled: return "Preview cancelled.";
    }
    return text;
}

std::shared_ptr<FilesThumbnailJob> FilesThumbnailJob::make(std::function<void(Completion)> start,
                                                           std::function<void()> cancelRequest, double timeout) {
    std::shared_ptr<FilesThumbnailJob> job(new FilesThumbnailJob());
    job->start = std::move(start);
    job->cancelRequest = std::move(cancelRequest);
    job->timeout = timeout;
    return job;
}

std::shared_ptr<FilesThumbnailJob> FilesThumbnailJob::rendering(std::shared_ptr<platform::Thumbnails> thumbnails,
                                                                const std::filesystem::path& file, double timeout) {
    // The renderer is asked for the full thumbnail of a gallery tile: 130 × 110 points at two pixels a point.
    const platform::ThumbnailRequest request { file, { 130, 110 }, 2 };
    // Shared by both closures, since the request exists only once start has run, while the cancel
    // closure is built before it.
    auto pending = std::make_shared<Cancellable>();
    auto start = [thumbnails, request, pending](Completion completion) {
        if (!thumbnails) {
            completion(FilesThumbnailFailure::unavailable(filesThumbnailRendererGaveNothing));
            return;
        }
        // The answer already comes on the main queue.
        *pending = thumbnails->render(request, [completion = std::move(completion)](platform::Thumbnails::Answer answer) {
            if (answer.image && !answer.image->isNull()) completion(std::move(*answer.image));
            else completion(FilesThumbnailFailure::unavailable(answer.error.value_or(filesThumbnailRendererGaveNothing)));
        });
    };
    return make(std::move(start), [pending] { pending->cancel(); }, timeout);
}

namespace {

Task<> endAfter(std::weak_ptr<FilesThumbnailJob> weak, double seconds) {
    const bool slept = co_await sleep(seconds);
    if (!slept) co_return;
    auto job = weak.lock();
    if (!job) co_return;
    // finish() goes first, so the result stays timed out even if cancelling the request makes the
    // renderer answer at once.
    job->finish(FilesThumbnailFailure::timedOut());
    if (job->cancelRequest) job->cancelRequest();
}

}

void FilesThumbnailJob::begin() {
    timeoutTask.cancel();
    // The timer is set before start is called, as start may answer synchronously and finish() then
    // has a timer to stop.
    timeoutTask = endAfter(weak_from_this(), timeout);
    if (!start) return;
    start([weak = weak_from_this()](FilesThumbnailResult r) {
        if (auto job = weak.lock()) job->finish(std::move(r));
    });
}

void FilesThumbnailJob::finish(FilesThumbnailResult r) {
    // A later outcome is dropped here: an answer at 8.1 seconds, after a timeout of 8, changes
    // nothing.
    if (result) return;
    result = std::move(r);
    if (!timeoutTask.isEmpty()) timeoutTask.cancel();
    timeoutTask = {};
    // The continuation is emptied before the call, so a waiter runs once at most.
    if (auto waiter = std::exchange(continuation, nullptr)) waiter(*result);
}

void FilesThumbnailJob::cancel() {
    MainQueue::shared().async([weak = weak_from_this()] {
        auto job = weak.lock();
        // Checked on the main queue, because a result may have come between the call and this
        // block.
        if (!job || job->result) return;
        job->finish(FilesThumbnailFailure::cancelled());
        if (job->cancelRequest) job->cancelRequest();
    });
}

}

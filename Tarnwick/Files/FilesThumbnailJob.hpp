#pragma once
#include <coroutine>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Task.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

namespace platform {
class Thumbnails;
}

// Why a rendering gave no picture, with the sentence the Files views show.
struct FilesThumbnailFailure {
    enum class Case { unavailable, timedOut, cancelled };
    Case kind { Case::unavailable };
    std::string text;  // unavailable only

    static FilesThumbnailFailure unavailable(std::string text) { return { Case::unavailable, std::move(text) }; }
    static FilesThumbnailFailure timedOut() { return { Case::timedOut, {} }; }
    static FilesThumbnailFailure cancelled() { return { Case::cancelled, {} }; }
    std::string errorDescription() const;
    bool operator==(const FilesThumbnailFailure&) const = default;
};

inline constexpr const char* filesThumbnailRendererGaveNothing = "Quick Look couldn't create a preview for this file.";

// One entry's thumbnail state as the cache records it and the views read it.
struct FilesThumbnailStatus {
    enum class Case { failed, idle, loading, ready };
    Case kind { Case::idle };
    std::string message;  // failed only

    static FilesThumbnailStatus failed(std::string message) { return { Case::failed, std::move(message) }; }
    static FilesThumbnailStatus idle() { return { Case::idle, {} }; }
    static FilesThumbnailStatus loading() { return { Case::loading, {} }; }
    static FilesThumbnailStatus ready() { return { Case::ready, {} }; }
    bool operator==(const FilesThumbnailStatus&) const = default;
};

// A rendered picture or the reason there is none.
using FilesThumbnailResult = std::variant<platform::Bitmap, FilesThumbnailFailure>;

// One rendering of one file's thumbnail, waited for at most `timeout`, ended at once by a cancellation, and
// delivering exactly one result however the three race. Main thread only, but cancel().
class FilesThumbnailJob : public std::enable_shared_from_this<FilesThumbnailJob> {
public:
    using Completion = std::function<void(FilesThumbnailResult)>;
    static constexpr double defaultTimeout = 8;

    static std::shared_ptr<FilesThumbnailJob> make(std::function<void(Completion)> start, std::function<void()> cancelRequest,
                                                   double timeout = defaultTimeout);
    // A job bound to a rendering request of the platform's thumbnailer; a cancel or a release of the job
    // cancels the request.
    static std::shared_ptr<FilesThumbnailJob> rendering(std::shared_ptr<platform::Thumbnails> thumbnails,
                                                        const std::filesystem::path& file, double timeout = defaultTimeout);

    std::function<void(Completion)> start;
    std::function<void()> cancelRequest;
    double timeout { defaultTimeout };
    Task<> timeoutTask;
    std::function<void(FilesThumbnailResult)> continuation;
    std::optional<FilesThumbnailResult> result;

    class RunAwaiter;
    // Awaits the first result; a job that has one answers at once and starts nothing. A cancellation of the
    // awaiting task ends the wait through cancel(). At most one waiter.
    RunAwaiter run();
    // Only the first result counts.
    void finish(FilesThumbnailResult r);
    // From any thread: on the main thread, a job without a result ends as cancelled and its request is cancelled.
    void cancel();

private:
    FilesThumbnailJob() = default;
    void begin();
};

class FilesThumbnailJob::RunAwaiter {
public:
    explicit RunAwaiter(std::shared_ptr<FilesThumbnailJob> job) : m_job(std::move(job)) {}
    bool await_ready() const noexcept { return m_job->result.has_value(); }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        tarnwick::detail::TaskPromiseBase& promise = tarnwick::detail::promiseOf(h);
        promise.baseState->setWake([weak = std::weak_ptr<FilesThumbnailJob>(m_job)] {
            if (auto job = weak.lock()) job->cancel();
        });
        m_job->continuation = [this, frame = promise.self()](FilesThumbnailResult r) mutable {
            m_value.emplace(std::move(r));
            tarnwick::detail::postResume(std::move(frame));
        };
        m_job->begin();
    }
    FilesThumbnailResult await_resume() { return m_value ? std::move(*m_value) : *m_job->result; }

private:
    std::shared_ptr<FilesThumbnailJob> m_job;
    std::optional<FilesThumbnailResult> m_value;
};

inline FilesThumbnailJob::RunAwaiter FilesThumbnailJob::run() { return RunAwaiter(shared_from_this()); }

}

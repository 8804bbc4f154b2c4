/*
 * Prepares an entry's file for a preview or a thumbnail and returns its path. preparedURL joins
 * the job already running for the id or starts one; callers share its outcome, each with its own
 * deadline and cancellation. runPreparationJob drives the job, performPreparation does the
 * attempts in the background and records in the tray what they learnt, and WaitForPreparation
 * suspends each caller until there is an answer. A job that loses its last waiter is cancelled.
 * The fields of `preparation` that the background work shares are guarded by its lock once the job
 * runs.
 */
#include <algorithm>
#include <coroutine>

#include "Platform/FileCoordination.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPreparationJob.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using Job = FilesPreparationJob;
using URLResult = Result<fs::path>;

constexpr const char* noLongerInTray = "That file is no longer in the tray.";
constexpr const char* waitForOperation = "Wait for this file\u2019s current operation to finish, then try Preview again.";

// Deadlines are points on this clock, not durations, so a caller must compute them from the same
// uptime.
double now() { return RunLoop::main().uptime(); }

// Stops the attempt: its next check ends it, and a coordinated read in progress is cancelled.
void cancelJob(Job& job) {
    job.isCancelling = true;
    // The coordinator is copied under the lock but cancelled after it is released, so cancel never
    // runs with the lock held.
    std::shared_ptr<platform::FileCoordinator> coordinator;
    {
        std::lock_guard hold(job.preparation->lock);
        job.preparation->isCancelled = true;
        coordinator = job.preparation->coordinator;
    }
    if (coordinator) coordinator->cancel();
}

// One caller giving up does not stop the others: with two waiters, the first to time out leaves
// the job running, and the second to leave cancels it.
void cancelIfUnwanted(Job& job) {
    if (job.waiters.empty() && !job.result) cancelJob(job);
}

// The deadline, the caller's cancellation and the end of the job can all try to finish the same
// waiter. Whoever takes it out of the map resumes it; a later attempt finds nothing and returns.
// Resuming a coroutine twice would be undefined behaviour.
void removeWaiter(const Uuid& waiterID, Job& job, const Error& error) {
    const auto it = job.waiters.find(waiterID);
    if (it == job.waiters.end()) return;
    Job::Waiter waiter = std::move(it->second);
    job.waiters.erase(it);
    waiter.timeoutTask.cancel();
    waiter.continuation(error);
    cancelIfUnwanted(job);
}

Task<> endWaiterAtDeadline(std::weak_ptr<FilesTrayStore> store, std::weak_ptr<Job> job, Uuid waiterID, double deadline) {
    const bool slept = co_await sleep(std::max(0.0, deadline - now()));
    // A sleep that was cut short means the waiter has already been dealt with, since its timer is
    // cancelled when it is removed.
    if (!slept) co_return;
    auto s = store.lock();
    auto j = job.lock();
    if (s && j) removeWaiter(waiterID, *j, FilesBackendError::message(filesThumbnailPreparationTimedOut));
}

// Registers the calling task as one of the job's waiters and suspends it until the job, its deadline or its
// cancellation resumes it, whichever comes first.
class WaitForPreparation {
public:
    WaitForPreparation(std::shared_ptr<FilesTrayStore> store, std::shared_ptr<Job> job, bool isExplicit,
                       std::optional<double> deadline)
        : m_store(std::move(store)), m_job(std::move(job)), m_explicit(isExplicit), m_deadline(deadline) {}

    bool await_ready() const noexcept { return false; }
    // Returning false continues the caller at once with the value already stored; returning true
    // leaves it suspended until the continuation runs. Cancellation is tested before a finished
    // result, and a finished result before the deadline, so a result that is ready is still
    // delivered to a caller whose time has just run out.
    template <class P> bool await_suspend(std::coroutine_handle<P> h) {
        tarnwick::detail::TaskPromiseBase& promise = tarnwick::detail::promiseOf(h);
        auto token = std::make_shared<FilesCancellation>();
        if (token->isRequested() || promise.baseState->isCancelled()) {
            m_value.emplace(filesCancellationError());
            // This caller never registered, so a job with no other waiter would otherwise run on
            // for nobody.
            cancelIfUnwanted(*m_job);
            return false;
        }
        if (m_job->result) {
            m_value.emplace(*m_job->result);
            return false;
        }
        if (m_deadline && now() >= *m_deadline) {
            m_value.emplace(FilesBackendError::message(filesThumbnailPreparationTimedOut));
            cancelIfUnwanted(*m_job);
            return false;
        }
        const Uuid waiterID = Uuid::random();
        Job::Waiter waiter;
        // `this` stays valid because the awaiter is a local of the suspended coroutine and lives
        // in its frame. The value must be stored before the resume is posted, since await_resume
        // reads it without a check.
        waiter.continuation = [this, frame = promise.self()](URLResult r) mutable {
            m_value.emplace(std::move(r));
            tarnwick::detail::postResume(std::move(frame));
        };
        waiter.isExplicit = m_explicit;
        if (m_deadline) waiter.timeoutTask = endWaiterAtDeadline(m_store, m_job, waiterID, *m_deadline);
        m_job->waiters.emplace(waiterID, std::move(waiter));
        promise.baseState->setWake([token, store = std::weak_ptr<FilesTrayStore>(m_store), job = std::weak_ptr<Job>(m_job), waiterID] {
            token->request();
            // The map of waiters has no lock, so the removal is handed to the main queue instead
            // of being done wherever the cancellation came from.
            MainQueue::shared().async([store, job, waiterID] {
                auto s = store.lock();
                auto j = job.lock();
                if (s && j) removeWaiter(waiterID, *j, filesCancellationError());
            });
        });
        return true;
    }
    URLResult await_resume() { return std::move(*m_value); }

private:
    std::shared_ptr<FilesTrayStore> m_store;
    std::shared_ptr<Job> m_job;
    bool m_explicit;
    std::optional<double> m_deadline;
    std::optional<URLResult> m_value;
};

// Looks at who is waiting now, unlike `hadExplicitCaller`, which stays set after that caller has
// left.
bool hasExplicitWaiter(const Job& job) {
    return std::any_of(job.waiters.begin(), job.waiters.end(), [](const auto& w) { return w.second.isExplicit; });
}

// Separates a missing or unreadable file from one that merely could not be prepared. If
// verification fails too, its error decides the availability; if it succeeds, the fresh entry is
// kept and the preparation error becomes its detail text.
FilesTrayEntry refreshAfterPreparationFailure(const FilesTrayEntry& original, const Error& error) {
    auto verified = verifyTrayEntry(original);
    if (!verified) return availabilityAfterFailure(original, verified.error());
    verified->availabilityDetail = error.localizedDescription();
    return *verified;
}

// Puts what the attempt learnt into the tray and saves it when a pinned entry changed; failures are the job's own.
Task<> record(std::shared_ptr<FilesTrayStore> store, std::shared_ptr<Job> job, FilesTrayEntry refreshed) {
    const auto changed = store->replaceEntry(job->original, refreshed, job->browsingContext);
    if (!changed || !*changed) co_return;
    auto saving = store->persist(job->hadExplicitCaller);
    co_await saving;
}

Task<URLResult> performPreparation(std::shared_ptr<FilesTrayStore> store, std::shared_ptr<Job> job) {
    const auto preparation = job->preparation;
    const FilesTrayEntry original = job->original;
    auto attempt = background([preparation, original] { return preparation->prepare(original); });
    Result<FilesTrayEntry> outcome = co_await attempt;
    // Permission given by a joining preview can arrive after the running attempt has decided to
    // skip, so the skip alone is not final while a preview still waits.
    if (!outcome && FilesThumbnailPreparationSkipped::is(outcome.error()) && !job->isCancelling && hasExplicitWaiter(*job)) {
        // A preview joined while a thumbnail job ran: one more attempt, with the preview's permission.
        {
            std::lock_guard hold(preparation->lock);
            preparation->permitsExplicitPreview = true;
        }
        auto second = background([preparation, original] { return preparation->prepare(original); });
        outcome = co_await second;
    }

    std::optional<Error> failure;
    if (outcome) {
        // A cancellation that arrives after a successful attempt still wins, and the path is not
        // handed out.
        if (job->isCancelling) {
            failure = filesCancellationError();
        } else {
            const auto changed = store->replaceEntry(job->original, *outcome, job->browsingContext);
            if (!changed) {
                failure = changed.error();
            } else {
                if (*changed) {
                    auto saving = store->persist(job->hadExplicitCaller);
                    co_await saving;
                }
                co_return URLResult(outcome->url);
            }
        }
    } else {
        failure = outcome.error();
    }

    if (filesdetail::isFilesCancellation(*failure) || job->isCancelling) {
        // Even a cancelled attempt may have verified the entry. That finding is still recorded
        // before the cancellation is returned.
        std::optional<FilesTrayEntry> hydrated;
        {
            std::lock_guard hold(preparation->lock);
            hydrated = preparation->verifiedHydration;
        }
        if (hydrated) {
            auto recording = record(store, job, *hydrated);
            co_await recording;
        }
        co_return URLResult(filesCancellationError());
    }
    // A skip does not mark the entry as failed. The error is passed on unchanged because
    // preparePreview recognises it and tries again.
    if (const auto skipped = FilesThumbnailPreparationSkipped::from(*failure)) {
        if (skipped->refreshedEntry) {
            auto recording = record(store, job, *skipped->refreshedEntry);
            co_await recording;
        }
        co_return URLResult(*failure);
    }
    const Error error = *failure;
    // Any other failure has the entry verified once more so the tray shows its real state, but
    // waiters receive the original error, not that of the second look.
    auto refreshing = background([original, error] { return refreshAfterPreparationFailure(original, error); });
    const FilesTrayEntry refreshed = co_await refreshing;
    auto recording = record(store, job, refreshed);
    co_await recording;
    co_return URLResult(error);
}

Task<> runPreparationJob(std::shared_ptr<FilesTrayStore> store, std::shared_ptr<Job> job, Uuid id) {
    Cancellable watch;
    // A pinned entry that leaves the tray takes its job with it; a listed entry is not watched this way.
    if (!job->browsingContext)
        watch = store->entries.sink([raw = job.get(), id](const std::vector<FilesTrayEntry>& list) {
            const bool present = std::any_of(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
            if (!present && !raw->result) cancelJob(*raw);
        });
    auto performing = performPreparation(store, job);
    URLResult outcome = co_await performing;
    if (outcome && job->isCancelling) outcome = URLResult(filesCancellationError());
    // The result is set before the waiters are resumed, so a caller that already holds this job
    // but has not yet registered gets it straight away instead of waiting for a resume that would
    // never come.
    job->result = outcome;
    // The slot is cleared only if it still holds this job, so another job under the same id is
    // left alone.
    if (const auto it = store->preparationJobs.find(id); it != store->preparationJobs.end() && it->second == job)
        store->preparationJobs.erase(it);
    // The waiters are moved out first, so a deadline or cancellation that fires from here on finds
    // an empty map and cannot resume one of them again.
    auto waiters = std::exchange(job->waiters, {});
    job->task = {};
    for (auto& [waiterID, waiter] : waiters) {
        waiter.timeoutTask.cancel();
        waiter.continuation(outcome);
    }
    watch.cancel();
}

}

Task<URLResult> FilesTrayStore::preparedURL(Uuid id, bool forThumbnail, std::optional<double> deadline,
                                            FilesPreviewPreparation::FixtureHooks fixtureHooks) {
    const auto self = shared_from_this();
    const bool isExplicit = !forThumbnail;
    auto loading = waitUntilLoaded();
    co_await loading;
    std::shared_ptr<Job> job;
    // Each turn reads the state afresh, because the entry, its job or a file operation may have
    // changed during the sleep.
    for (;;) {
        if (currentTaskIsCancelled()) co_return URLResult(filesCancellationError());
        if (deadline && now() >= *deadline) co_return URLResult(FilesBackendError::message(filesThumbnailPreparationTimedOut));
        const auto found = entry(id);
        if (!found) co_return URLResult(FilesBackendError::message(noLongerInTray));
        if (forThumbnail && !(found->kind == FilesEntryKind::file && (found->availability == FilesAvailability::available ||
                                                                      found->availability == FilesAvailability::cloudOnly)))
            co_return URLResult(FilesThumbnailPreparationSkipped {}.error());
        const auto running = preparationJobs.find(id);
        const bool busy = operationIDs.count(id) > 0;
        if (running != preparationJobs.end() && !running->second->isCancelling && !busy) {
            job = running->second;
            if (isExplicit) {
                job->hadExplicitCaller = true;
                // The attempt may be running on another thread, so its permission is changed under
                // the lock.
                std::lock_guard hold(job->preparation->lock);
                job->preparation->permitsExplicitPreview = true;
            }
            break;
        }
        // A new job has to wait for a cancelling job to leave the map, for a file operation to
        // finish or, for thumbnails, for a free place. With a limit of 2 and two jobs in the map,
        // a third thumbnail waits while a preview starts at once.
        const bool mustPoll = running != preparationJobs.end() || busy || (forThumbnail && preparationJobs.size() >= thumbnailJobLimit);
        if (!mustPoll) {
            job = std::make_shared<Job>();
            job->original = *found;
            job->browsingContext = browsingContextOfEntry(id);
            job->preparation = std::make_shared<FilesPreviewPreparation>();
            job->preparation->permitsExplicitPreview = isExplicit;
            job->preparation->fixtureHooks = fixtureHooks;
            job->hadExplicitCaller = isExplicit;
            // Registered before the job is started, because runPreparationJob takes it out of the
            // map when it ends.
            preparationJobs[id] = job;
            job->task = runPreparationJob(self, job, id);
            break;
        }
        // Previews fail here with a message instead of waiting, so only thumbnail requests reach
        // the sleep below.
        if (isExplicit && (running != preparationJobs.end() || busy)) co_return URLResult(FilesBackendError::message(waitForOperation));
        // The pause never runs past the deadline: with an interval of 0.5 s and 0.2 s left it
        // lasts 0.2 s, and the next turn reports the timeout.
        const double pause = deadline ? std::min(preparationPollInterval, std::max(0.0, *deadline - now())) : preparationPollInterval;
        const bool slept = co_await sleep(pause);
        if (!slept) co_return URLResult(filesCancellationError());
    }
    WaitForPreparation waiting(self, job, isExplicit, deadline);
    URLResult answer = co_await waiting;
    // The caller may have been cancelled between the posting of the result and this resume.
    if (answer && currentTaskIsCancelled()) co_return URLResult(filesCancellationError());
    co_return answer;
}

// Tries at most twice and without a deadline. A second try follows when the first was skipped, as
// can happen after joining a thumbnail job, or when the joined job had been started for an item
// that has since been replaced at the same path.
Task<URLResult> FilesTrayStore::preparePreview(Uuid id) {
    const auto self = shared_from_this();
    auto loading = waitUntilLoaded();
    co_await loading;
    const auto noted = entry(id);
    const Uuid notedContext = browsingContext;
    // Noted under the same conditions in which preparedURL would join a job, so it stays empty
    // when the first try is expected to start its own.
    std::optional<FilesTrayEntry> notedJobEntry;
    if (const auto it = preparationJobs.find(id); it != preparationJobs.end() && !it->second->isCancelling && !operationIDs.count(id))
        notedJobEntry = it->second->original;
    auto first = preparedURL(id, false, std::nullopt);
    URLResult answer = co_await first;
    if (answer) co_return answer;
    const Error failure = answer.error();
    bool again = FilesThumbnailPreparationSkipped::is(failure);
    if (!again && FilesBackendError::is(failure, FilesBackendError::Case::changed)) {
        if (currentTaskIsCancelled()) co_return URLResult(filesCancellationError());
        const auto current = entry(id);
        // Suppose a job began with item 1 at a path and the tray now holds item 2 there, of the
        // same kind. The error then concerned item 1, and a new job can succeed with item 2. If
        // the item is unchanged, a repeat has nothing new to work with, and the error stands.
        again = browsingContext == notedContext && noted && notedJobEntry && current &&
                current->url.lexically_normal() == noted->url.lexically_normal() && current->kind == noted->kind &&
                !current->identity.isSameItem(notedJobEntry->identity) &&
                (current->availability == FilesAvailability::available || current->availability == FilesAvailability::cloudOnly);
    }
    if (!again) co_return answer;
    auto second = preparedURL(id, false, std::nullopt);
    URLResult retried = co_await second;
    co_return retried;
}

}

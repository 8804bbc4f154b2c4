/*
 * Loads one tray entry's thumbnail, trying memory, then disk, then a rendering of the file itself.
 * Each request that gets past the first checks writes a fresh token for its entry, and a later
 * request replaces it. After its waits the coroutine checks that token and cancellation before it
 * publishes a result, since the entry or the file may have changed meanwhile. A rendering also
 * holds one of a limited number of slots, which is given back through a single closing step.
 */
#include <sys/stat.h>

#include "Platform/SecurityScopedAccess.hpp"
#include "Platform/Volumes.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* notReadyForPreview = "This file isn't ready for a local preview. Refresh availability or try again.";

// Returns a copy, so the caller can hold it across a suspension while the store changes.
std::optional<FilesTrayEntry> shownEntry(const FilesTrayStore& store, const Uuid& id) {
    for (const auto& e : store.shownEntries())
        if (e.id == id) return e;
    return std::nullopt;
}

}

bool thumbnailSourceMatchesIdentity(const fs::path& url, const FilesIdentity& identity) {
    if (url.empty() || !url.is_absolute()) return false;
    // The status is that of the item itself, so a symbolic link fails the regular-file test below.
    // Birth time is compared as well as device and inode, because a file system can reuse an inode
    // number for a new file.
    const auto st = lstatItem(url);
    if (!st) return false;
    // Linux has no cloud providers, so no item is dataless (a flag of 0x40000000 elsewhere).
    if (!st->isRegularFile()) return false;
    return st->device == identity.device && st->inode == identity.inode && st->birthSeconds == identity.birthSeconds &&
           st->birthNanoseconds == identity.birthNanoseconds;
}

bool thumbnailSourceIsReady(const fs::path& url, const FilesIdentity& identity) {
    if (!thumbnailSourceMatchesIdentity(url, identity)) return false;
    const auto st = lstatItem(url);
    if (!st || st->isSymbolicLink()) return false;
    if (st->isDirectory() && FilesPlatform::current().volumes->isPackage(url)) return false;
    // The identity is checked again at the end, so a file replaced during the checks above is not
    // reported as ready.
    return thumbnailSourceMatchesIdentity(url, identity);
}

Task<> FilesThumbnailCache::loadThumbnail(FilesTrayEntry requested, std::shared_ptr<FilesTrayStore> store) {
    const auto self = shared_from_this();
    pruneBookkeeping(*store);
    if (!isEligible(requested)) co_return;
    if (cachedImage(requested)) co_return;
    if (currentTaskIsCancelled()) co_return;
    // A recorded failure or a matching skip key ends the call here, so the same entry is not
    // prepared again and again. These returns come before the token is written and leave a running
    // request undisturbed.
    if (cachedStatus(requested).kind == FilesThumbnailStatus::Case::failed) co_return;
    if (const auto skipped = skippedKeys.find(requested.id); skipped != skippedKeys.end() && skipped->second == skipKey(requested))
        co_return;

    const Uuid id = requested.id;
    const Uuid token = Uuid::random();
    requests[id] = token;
    dropJob(id);
    // A loading state left by the replaced request is removed, since that request no longer owns
    // the entry's token.
    if (const auto row = states.find(id); row != states.end() && row->second.status.kind == FilesThumbnailStatus::Case::loading) {
        states.erase(row);
        notify(id);
    }
    auto current = [&] {
        const auto it = requests.find(id);
        return it != requests.end() && it->second == token;
    };
    const std::string requestedKey = cacheKey(requested);

    // Memory first, then disk: a disk hit takes no rendering slot.
    const auto store_ = disk;
    auto reading = onQueue(disk->queue(), [store_, requestedKey] { return store_->readImage(requestedKey); });
    const std::optional<platform::Bitmap> stored = co_await reading;
    if (stored) {
        const auto shown = shownEntry(*store, id);
        // The entry is looked up again after the read. If its cache key changed meanwhile, the
        // stored image belongs to the earlier state and is not admitted.
        if (!currentTaskIsCancelled() && current() && shown && isEligible(*shown) && cacheKey(*shown) == requestedKey)
            admit(*stored, *shown);
        finishRequest(requested, token);
        co_return;
    }

    // Waiting requests poll for a slot and give up when the sleep is cut short or a newer request
    // takes over. No suspension lies between the last look at the count and the increment below,
    // so another request cannot take the slot in between.
    while (activeCount >= renderingSlots) {
        const bool slept = co_await sleep(slotPollInterval);
        if (!slept || !current()) {
            finishRequest(requested, token);
            co_return;
        }
    }
    if (currentTaskIsCancelled() || !current()) {
        finishRequest(requested, token);
        co_return;
    }
    ++activeCount;
    bool accessing = false;
    fs::path prepared;
    // From here on, every way out must call this exactly once, or a slot stays taken or is
    // returned twice. Access is stopped only if it was actually started.
    auto close = [&] {
        if (accessing) FilesPlatform::current().access->stopAccessing(prepared);
        --activeCount;
        finishRequest(requested, token);
    };

    setStatus(FilesThumbnailStatus::loading(), requested);
    if (currentTaskIsCancelled()) {
        close();
        co_return;
    }
    auto preparing = store->preparedURL(id, true, RunLoop::main().uptime() + preparationDeadline, preparationFixtureHooks);
    const Result<fs::path> url = co_await preparing;
    if (!url) {
        const auto shown = shownEntry(*store, id);
        // A skipped preparation is remembered by key and shows no failure. Any other error becomes
        // a failed status, but only if the entry still has the cache key this request began with.
        if (FilesThumbnailPreparationSkipped::is(url.error())) {
            if (current() && shown) skippedKeys[id] = skipKey(*shown);
        } else if (!currentTaskIsCancelled() && current() && shown && cacheKey(*shown) == requestedKey) {
            setStatus(FilesThumbnailStatus::failed(url.error().localizedDescription()), *shown);
        }
        close();
        co_return;
    }
    prepared = *url;
    // Preparing may have changed the entry, so it is read afresh. The copy made below is what the
    // later steps check and publish against.
    auto chosen = shownEntry(*store, id);
    if (currentTaskIsCancelled() || !current() || !chosen || chosen->availability != FilesAvailability::available ||
        chosen->kind != FilesEntryKind::file) {
        close();
        co_return;
    }
    const FilesTrayEntry target = *chosen;
    setStatus(FilesThumbnailStatus::loading(), target);

    auto checking = background([prepared, identity = target.identity] { return thumbnailSourceIsReady(prepared, identity); });
    const bool ready = co_await checking;
    if (currentTaskIsCancelled() || !current()) {
        close();
        co_return;
    }
    if (!ready) {
        setStatus(FilesThumbnailStatus::failed(notReadyForPreview), target);
        close();
        co_return;
    }
    // Access starts only after the file was found ready, and the identity is compared once more
    // because the path may have come to name another file since then.
    accessing = FilesPlatform::current().access->startAccessing(prepared);
    // The identity checks read the file's status: off the main thread, which never waits on the disk.
    auto matching = background([prepared, identity = target.identity] { return thumbnailSourceMatchesIdentity(prepared, identity); });
    const bool matches = co_await matching;
    if (currentTaskIsCancelled() || !current() || !matches) {
        close();
        co_return;
    }
    const auto job = makeJob(prepared);
    // The job is filed with its token, which ties it to this request.
    jobs[id] = { token, job };
    auto rendering = job->run();
    const FilesThumbnailResult result = co_await rendering;
    // A file replaced while it was being rendered would give an image of the wrong content, so the
    // identity is checked again before the result is used.
    auto rechecking = background([prepared, identity = target.identity] { return thumbnailSourceMatchesIdentity(prepared, identity); });
    const bool unchanged = co_await rechecking;

    const auto after = shownEntry(*store, id);
    if (currentTaskIsCancelled() || !current() || !after || cacheKey(*after) != cacheKey(target) ||
        after->availability != FilesAvailability::available || !unchanged) {
        close();
        co_return;
    }
    if (const auto* failure = std::get_if<FilesThumbnailFailure>(&result)) {
        // A cancelled rendering is not recorded as failed, because a failed status would make
        // later calls return early.
        if (failure->kind != FilesThumbnailFailure::Case::cancelled) setStatus(FilesThumbnailStatus::failed(failure->errorDescription()), target);
        close();
        co_return;
    }
    const platform::Bitmap image = std::get<platform::Bitmap>(result);
    // The image is admitted to memory before the disk write, so showing it does not wait for the
    // disk. The slot stays taken until the write has finished.
    admit(image, target);
    const std::string targetKey = cacheKey(target);
    auto writing = onQueue(disk->queue(), [store_, image, targetKey] { store_->storeImage(image, targetKey); });
    co_await writing;
    close();
}

}

/*
 * Readies a tray entry for a preview or thumbnail: refreshes it, decides whether it may be read,
 * and reads it under file coordination. For a cloud-only file, a
 * FilesPreviewHydrationIdentityGuard made beforehand keeps a descriptor on the item, and verify()
 * later checks that the downloaded file is still that item. A refusal travels as an Error with the
 * refreshed entry packed inside, which FilesThumbnailPreparationSkipped::from() unpacks. prepare()
 * touches isCancelled, coordinator and verifiedHydration under lock and looks for cancellation at
 * several points, because it can arrive while a step is running.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "Platform/FileCoordination.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Marks the inner error that carries an entry, so from() does not try to parse the message of some
// other underlying error.
constexpr const char* skippedEntryDomain = "FilesThumbnailPreparationSkipped.refreshedEntry";
constexpr const char* stillInTheCloud = "The file is still in the cloud. Check its provider connection, then try Download again.";
constexpr const char* providerDidNotRead = "The file provider did not make this file available for preview. Try again.";

bool sameBirth(const FilesIdentity& a, const FilesIdentity& b) {
    return a.birthSeconds == b.birthSeconds && a.birthNanoseconds == b.birthNanoseconds;
}

}

Error FilesThumbnailPreparationSkipped::error() const {
    std::shared_ptr<const Error> carried;
    // The entry is packed as JSON text into the message of an underlying Error, which lets it pass
    // through code that knows nothing but Error.
    if (refreshedEntry) carried = std::make_shared<const Error>(skippedEntryDomain, 0, nlohmann::json(*refreshedEntry).dump());
    return Error(domain, long(reason), "This item is not prepared for a thumbnail.", std::move(carried));
}

std::optional<FilesThumbnailPreparationSkipped> FilesThumbnailPreparationSkipped::from(const Error& e) {
    if (!is(e)) return std::nullopt;
    FilesThumbnailPreparationSkipped skipped;
    skipped.reason = Reason(e.code);
    if (e.underlying && e.underlying->domain == skippedEntryDomain) {
        // Text that does not parse or convert leaves refreshedEntry empty; the reason is still
        // returned, so losing the entry does not hide the skip.
        try {
            skipped.refreshedEntry = nlohmann::json::parse(e.underlying->message).get<FilesTrayEntry>();
        } catch (...) {
        }
    }
    return skipped;
}

Result<std::unique_ptr<FilesPreviewHydrationIdentityGuard>> FilesPreviewHydrationIdentityGuard::make(const FilesTrayEntry& entry) {
    if (entry.kind != FilesEntryKind::file || entry.availability != FilesAvailability::cloudOnly)
        return FilesBackendError::message("Only a cloud file can use download identity validation.");
    if (entry.url.empty() || !entry.url.is_absolute()) return FilesBackendError::message("The file URL has no local filesystem path.");
    // A descriptor that only names the item: it reads nothing and keeps nothing busy.
    const int fd = ::open(entry.url.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Error::posix(errno, entry.url.string());
    const auto st = fstatItem(fd, entry.url);
    if (!st) {
        ::close(fd);
        return st.error();
    }
    // The descriptor and the path are looked up separately, and both must match the entry, so a
    // swap between opening and checking is noticed. With O_PATH, O_NOFOLLOW opens a symbolic link
    // itself instead of failing, and the regular-file test below turns it away.
    const auto current = currentIdentity(entry.url);
    const FilesIdentity& id = entry.identity;
    const bool accepted = st->device == id.device && st->inode == id.inode && st->birthSeconds == id.birthSeconds &&
                          st->birthNanoseconds == id.birthNanoseconds && st->isRegularFile() && current &&
                          current->isSameItem(id);
    if (!accepted) {
        ::close(fd);
        return FilesBackendError::changed(entry.url);
    }
    // From here the guard owns fd and its destructor closes it; the failing paths above have to
    // close it themselves.
    return std::unique_ptr<FilesPreviewHydrationIdentityGuard>(new FilesPreviewHydrationIdentityGuard(entry, fd));
}

// Until this close the descriptor keeps the inode in use, so its number cannot pass to a new file
// while a download is being checked.
FilesPreviewHydrationIdentityGuard::~FilesPreviewHydrationIdentityGuard() { ::close(descriptor); }

// Compares four views of the file: the held descriptor, the entry from before the download, the
// entry made afterwards and what the path names now. A replacement at the same path has another
// inode and is reported as changed.
Status FilesPreviewHydrationIdentityGuard::verify(const FilesTrayEntry& downloaded) const {
    const auto held = fstatItem(descriptor, original.url);
    if (!held) return held.error();
    const auto current = currentIdentity(downloaded.url);
    if (!current) return current.error();
    const FilesIdentity& d = downloaded.identity;
    const FilesIdentity& o = original.identity;
    // The birth times may match exactly, or the new identity may match the original once that is
    // reduced by identityAtDatePrecision(), so an entry whose time lost precision is not rejected
    // for that alone.
    const bool roundedMatches = [&] {
        if (sameBirth(d, o)) return true;
        const auto rounded = identityAtDatePrecision(o);
        return rounded && d.isSameItem(*rounded);
    }();
    const bool ok = downloaded.url == original.url && held->isRegularFile() && held->device == o.device &&
                    held->inode == o.inode && held->device == d.device && held->inode == d.inode &&
                    d.volumeUUID == o.volumeUUID &&
                    (d.volumeUUID || current->volumeUUID ? d.volumeUUID == current->volumeUUID : d.device == current->device) &&
                    current->device == d.device && current->inode == d.inode && sameBirth(*current, d) &&
                    held->birthSeconds == d.birthSeconds && held->birthNanoseconds == d.birthNanoseconds && roundedMatches;
    if (!ok) return FilesBackendError::changed(downloaded.url);
    return {};
}

Status FilesPreviewPreparation::skipUnlessPermitted(const FilesTrayEntry& entry) {
    bool permitted;
    {
        // The flag is copied and the lock released before the hook runs, so a hook can use this
        // object's locking functions itself.
        std::lock_guard hold(lock);
        permitted = permitsExplicitPreview;
    }
    if (fixtureHooks.afterPermissionCheck) fixtureHooks.afterPermissionCheck(permitted);
    // An available file passes without permission. Folders and files in another state need
    // permitsExplicitPreview, and the skip error takes the refreshed entry along.
    if (!permitted && !(entry.kind == FilesEntryKind::file && entry.availability == FilesAvailability::available))
        return FilesThumbnailPreparationSkipped { FilesThumbnailPreparationSkipped::Reason::unsupportedItem, entry }.error();
    return {};
}

Result<FilesTrayEntry> FilesPreviewPreparation::prepare(const FilesTrayEntry& entry) {
    // Takes lock itself, so it is called where lock is free; the block that publishes the
    // coordinator already holds it and reads isCancelled directly.
    auto cancelled = [this] {
        std::lock_guard hold(lock);
        return isCancelled;
    };
    if (cancelled()) return filesCancellationError();
    auto resolved = resolveTrayEntry(entry);
    if (!resolved) return resolved.error();
    FilesTrayEntry refreshed = std::move(*resolved);
    // Linux has no cloud providers: a fixture stands a local file in for a placeholder.
    if (fixtureHooks.treatsLocalFileAsCloud && refreshed.kind == FilesEntryKind::file)
        refreshed.availability = FilesAvailability::cloudOnly;
    // Judged on the refreshed entry, since the availability the caller passed in may be out of
    // date.
    if (auto skip = skipUnlessPermitted(refreshed); !skip) return skip.error();

    const auto& services = FilesPlatform::current();
    const bool accessing = services.access->startAccessing(refreshed.url);
    // Ends the access on each way out of prepare(), and only if it was started. It refers to
    // refreshed.url, so refreshed has to be declared first and outlive it.
    struct StopAccess {
        platform::SecurityScopedAccess& access;
        const fs::path& url;
        bool started;
        ~StopAccess() {
            if (started) access.stopAccessing(url);
        }
    } stopping { *services.access, refreshed.url, accessing };

    // Made before the coordinated read, because the item's identity has to be pinned down before a
    // download can change the file.
    std::unique_ptr<FilesPreviewHydrationIdentityGuard> guard;
    if (refreshed.kind == FilesEntryKind::file && refreshed.availability == FilesAvailability::cloudOnly) {
        auto made = FilesPreviewHydrationIdentityGuard::make(refreshed);
        if (!made) return made.error();
        guard = std::move(*made);
    }

    const auto coordinated = services.coordination->makeCoordinator();
    {
        // Checking the flag and publishing the coordinator under one lock leaves no gap: a
        // cancellation that sets the flag under the same lock is either seen here or finds the
        // coordinator in place.
        std::lock_guard hold(lock);
        if (isCancelled) return filesCancellationError();
        coordinator = coordinated;
    }
    auto clearCoordinator = [this] {
        std::lock_guard hold(lock);
        coordinator.reset();
    };
    if (cancelled()) {
        clearCoordinator();
        return filesCancellationError();
    }

    // Stays empty if the callback never runs, which is how a read that reports success without
    // delivering the file is told apart below.
    std::optional<Result<FilesTrayEntry>> slot;
    using Access = platform::FileCoordination::Access;
    Status read = services.coordination->coordinate(
        *coordinated, refreshed.url, Access::reading, refreshed.url, Access::reading,
        [&](const fs::path& url, const fs::path&, platform::FileCoordinator&) {
            auto fresh = makeTrayEntry(url, entry.id);
            if (!fresh) {
                slot.emplace(fresh.error());
                return;
            }
            // Without a guard the file must be the same item as the entry the caller passed in.
            // With one, verify() makes the stricter comparison.
            if (!guard) {
                if (!fresh->identity.isSameItem(entry.identity)) {
                    slot.emplace(FilesBackendError::changed(url));
                    return;
                }
            } else {
                if (auto verified = guard->verify(*fresh); !verified) {
                    slot.emplace(verified.error());
                    return;
                }
                // Recorded before the cancellation check below, and only for a file that passed
                // verify() and has left the cloud.
                if (fresh->availability != FilesAvailability::cloudOnly) {
                    std::lock_guard hold(lock);
                    verifiedHydration = *fresh;
                }
            }
            if (cancelled()) slot.emplace(filesCancellationError());
            else if (fresh->availability == FilesAvailability::cloudOnly) slot.emplace(FilesBackendError::message(stillInTheCloud));
            else slot.emplace(std::move(*fresh));
        });
    // Runs after a successful read only, and its status replaces that of the read.
    if (read && fixtureHooks.afterCoordinatedRead) read = fixtureHooks.afterCoordinatedRead(refreshed.url, *this);
    clearCoordinator();

    if (cancelled()) {
        {
            // The earlier record is dropped first, so what remains after a cancellation is what
            // the fresh look at the file below confirms.
            std::lock_guard hold(lock);
            verifiedHydration.reset();
        }
        // A download that finished while the job was being cancelled is still worth recording.
        if (guard) {
            auto again = makeTrayEntry(refreshed.url, entry.id);
            if (again && again->availability != FilesAvailability::cloudOnly && guard->verify(*again)) {
                std::lock_guard hold(lock);
                verifiedHydration = *again;
            }
        }
        return filesCancellationError();
    }
    // The order sets which answer wins: cancellation, then a failed read, then a callback that
    // never ran. Failures met inside the callback are already in slot and are returned with it.
    if (!read) return read.error();
    if (!slot) return FilesBackendError::message(providerDidNotRead);
    return std::move(*slot);
}

}

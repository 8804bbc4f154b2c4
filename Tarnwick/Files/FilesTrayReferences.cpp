/*
 * Builds tray entries from what is on disk, checks stored ones against it, and runs file work
 * under coordination. Entries for pins and listings come from one builder, whose failures are
 * turned into a Result at the public functions. Resolving and verifying look up a candidate path,
 * build a fresh entry there and compare its identity with the stored one. A separate step turns an
 * access error into the availability an entry shows.
 */
#include "Tarnwick/Files/FilesTrayReferences.hpp"

#include <cerrno>
#include <system_error>

#include "Platform/Bookmarks.hpp"
#include "Platform/FileCoordination.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Platform/Volumes.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using namespace filesdetail;

namespace {

// Starts security-scoped access for a scope and always stops what it started.
struct ScopedAccess {
    // Declared before started, because members are initialised in declaration order and the
    // initialiser of started reads url after u was moved into it.
    fs::path url;
    bool started;
    explicit ScopedAccess(fs::path u) : url(std::move(u)), started(FilesPlatform::current().access->startAccessing(url)) {}
    ~ScopedAccess() {
        if (started) FilesPlatform::current().access->stopAccessing(url);
    }
};

FilesTrayEntry buildEntry(const fs::path& url, const Uuid& id, bool pinned) {
    if (!url.is_absolute()) fail(FilesBackendError::message("Only local file references can be added."));
    ScopedAccess access(url);
    std::error_code ec;
    // A trailing slash leaves the filename empty: /a/b/ gives name b and parent /a, the same as
    // /a/b.
    const fs::path plain = url.lexically_normal();
    const fs::path name = plain.filename().empty() ? plain.parent_path().filename() : plain.filename();
    const fs::path parent = plain.filename().empty() ? plain.parent_path().parent_path() : plain.parent_path();
    // Only the parent is resolved, so a symbolic link stays the item itself: with /link pointing
    // to /data, /link/x becomes /data/x even when x is a link. If the parent can't be resolved,
    // the given path is kept and the lstat below decides.
    fs::path resolvedParent = fs::canonical(parent, ec);
    if (ec) resolvedParent = parent;
    const fs::path location = (resolvedParent / name).lexically_normal();

    const auto st = must(lstatItem(location));
    FilesEntryKind kind;
    // Sockets, pipes and devices match none of the branches and are refused.
    if (st.isRegularFile()) kind = FilesEntryKind::file;
    else if (st.isSymbolicLink()) kind = FilesEntryKind::symbolicLink;
    else if (st.isDirectory())
        kind = FilesPlatform::current().volumes->isPackage(location) ? FilesEntryKind::package : FilesEntryKind::folder;
    else fail(FilesBackendError::message(location.filename().string() + " is not a supported file or folder."));

    FilesTrayEntry entry;
    entry.id = id;
    entry.url = location;
    entry.name = location.filename().string();
    entry.parentName = location.parent_path().filename().string();
    // An item directly under the root, such as /etc, has a parent path without a filename.
    if (entry.parentName.empty()) entry.parentName = "/";
    entry.kind = kind;
    if (kind == FilesEntryKind::file) entry.byteCount = st.size;
    entry.modifiedAt = Date::fromTimeIntervalSince1970(double(st.modifiedSeconds) + double(st.modifiedNanoseconds) / 1e9);
    // Linux has no dataless placeholders: local data is all there is.
    entry.availability = FilesAvailability::available;
    if (pinned) entry.bookmarkData = must(FilesPlatform::current().bookmarks->create(location, platform::Bookmarks::Creation::plain));
    entry.identity = must(currentIdentity(location));
    if (pinned) entry.identity.continuity = readContinuity(location, entry.identity.inode);
    return entry;
}

// The bookmark comes first, as it may lead to a path other than the stored one; the stored url
// serves when there is no bookmark or it doesn't resolve.
fs::path candidateURL(const FilesTrayEntry& entry) {
    if (entry.bookmarkData.empty()) return entry.url;
    auto resolved = FilesPlatform::current().bookmarks->resolve(entry.bookmarkData);
    return resolved ? *resolved : entry.url;
}

}

Result<FilesTrayEntry> makeTrayEntry(const fs::path& url, const Uuid& id) {
    return catching([&] { return buildEntry(url, id, true); });
}

Result<FilesTrayEntry> makeListingEntry(const fs::path& url, const Uuid& id) {
    return catching([&] { return buildEntry(url, id, false); });
}

Result<FilesTrayEntry> resolveTrayEntry(const FilesTrayEntry& entry) {
    const fs::path candidate = candidateURL(entry);
    auto fresh = makeTrayEntry(candidate, entry.id);
    if (!fresh) return fresh;
    // Another item may have taken the path since, so finding something there isn't enough.
    if (!fresh->identity.isSameItem(entry.identity)) return FilesBackendError::changed(candidate);
    return fresh;
}

Result<FilesTrayEntry> verifyTrayEntry(const FilesTrayEntry& entry) {
    const fs::path candidate = candidateURL(entry);
    auto fresh = makeTrayEntry(candidate, entry.id);
    if (!fresh) return fresh;
    if (fresh->identity.isSameItem(entry.identity)) return fresh;
    // Programs often save by renaming a new file over the old one, which changes the inode:
    // /d/a.txt going from inode 10 to 25 passes and returns the new identity, while a folder now
    // at that path is refused.
    if (fresh->url == entry.url && fresh->kind == entry.kind) return fresh;
    return FilesBackendError::changed(candidate);
}

FilesTrayEntry availabilityAfterFailure(const FilesTrayEntry& entry, const Error& error) {
    FilesTrayEntry copy = entry;
    copy.availabilityDetail = error.localizedDescription();
    const bool posix = error.domain == "NSPOSIXErrorDomain";
    if (FilesBackendError::is(error, FilesBackendError::Case::changed)) {
        copy.availability = FilesAvailability::changed;
    } else if (posix && (error.code == EACCES || error.code == EPERM)) {
        copy.availability = FilesAvailability::needsAccess;
    } else if (posix && error.code == ENOENT) {
        // Inside the folder of a removable volume that is not mounted now, the item is away, not missing.
        auto& volumes = *FilesPlatform::current().volumes;
        const auto folder = volumes.removableVolumeFolder(entry.url);
        copy.availability = folder && !volumes.isMounted(*folder) ? FilesAvailability::unavailable
                                                                   : FilesAvailability::missing;
    } else {
        copy.availability = FilesAvailability::unavailable;
    }
    return copy;
}

Status coordinateFileAccess(const fs::path& source, const fs::path& destination, bool sourceIsOnlyRead,
                            const FilesCoordinatedAccessor& accessor, const FilesCancellation* cancellation) {
    using Access = platform::FileCoordination::Access;
    auto& coordination = *FilesPlatform::current().coordination;
    const auto coordinator = coordination.makeCoordinator();
    // A cancellation while the coordination waits cancels the wait.
    const auto handler = cancellation ? cancellation->whenRequested([coordinator] { coordinator->cancel(); }) : 0;
    // Its destructor removes the handler on every way out of the function, so a later cancellation
    // no longer reaches this coordinator.
    struct Unregister {
        const FilesCancellation* cancellation;
        int handler;
        ~Unregister() {
            if (cancellation) cancellation->removeHandler(handler);
        }
    } unregister { cancellation, handler };
    bool ran = false;
    Status outcome;
    const Status coordinated = coordination.coordinate(
        *coordinator, source, sourceIsOnlyRead ? Access::reading : Access::writingForMoving, destination,
        Access::writingForReplacing, [&](const fs::path& a, const fs::path& b, platform::FileCoordinator& c) {
            ran = true;
            try {
                outcome = accessor(a, b, c);
            } catch (...) {
                // An exception becomes the outcome here, so it doesn't unwind through the
                // coordination code.
                outcome = errorFromException(std::current_exception());
            }
        });
    if (!coordinated) {
        // The request counts only if the accessor never ran; once it has, the coordination's own
        // error is returned.
        if (!ran && cancellation && cancellation->isRequested()) return FilesBackendError::cancelled();
        return coordinated;
    }
    // outcome starts as success, so without this test a skipped accessor would pass as done, and
    // the template overload would read an empty optional.
    if (!ran) return FilesBackendError::message("The file provider did not grant coordinated access.");
    return outcome;
}

}

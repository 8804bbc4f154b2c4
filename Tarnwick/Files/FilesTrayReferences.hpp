#pragma once
#include <filesystem>
#include <functional>
#include <optional>

#include "Foundation/Result.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick::platform {
class FileCoordinator;
}

namespace tarnwick {

class FilesCancellation;

// An entry for a pinned item, with a bookmark and the item's continuity marks.
Result<FilesTrayEntry> makeTrayEntry(const std::filesystem::path& url, const Uuid& id);
// An entry for a browsed folder's listing: no bookmark, no continuity.
Result<FilesTrayEntry> makeListingEntry(const std::filesystem::path& url, const Uuid& id);
// Rebuilds the entry from its bookmark (else its stored url) and requires the same item.
Result<FilesTrayEntry> resolveTrayEntry(const FilesTrayEntry& entry);
// As resolveTrayEntry, but also accepts an item saved anew in place (same path, same kind).
Result<FilesTrayEntry> verifyTrayEntry(const FilesTrayEntry& entry);
// The entry marked with what a failed access says about it.
FilesTrayEntry availabilityAfterFailure(const FilesTrayEntry& entry, const Error& error);

using FilesCoordinatedAccessor = std::function<Status(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination,
                                                      platform::FileCoordinator& coordinator)>;
// Runs the accessor under file coordination of both items: the source read only, or written for moving; the
// destination written for replacing.
// A cancellation, when given, also ends a wait for the coordination with the cancelled error.
Status coordinateFileAccess(const std::filesystem::path& source, const std::filesystem::path& destination,
                            bool sourceIsOnlyRead, const FilesCoordinatedAccessor& accessor,
                            const FilesCancellation* cancellation = nullptr);

template <class T, class F>
Result<T> coordinateFileAccess(const std::filesystem::path& source, const std::filesystem::path& destination,
                               bool sourceIsOnlyRead, F&& accessor, const FilesCancellation* cancellation = nullptr) {
    std::optional<Result<T>> value;
    const Status s = coordinateFileAccess(source, destination, sourceIsOnlyRead,
        [&](const std::filesystem::path& a, const std::filesystem::path& b, platform::FileCoordinator& c) -> Status {
            value.emplace(accessor(a, b, c));
            return value->ok() ? Status() : Status(value->error());
        }, cancellation);
    if (!s) return s.error();
    return std::move(*value);
}

}

#pragma once
#include <cstddef>
#include <filesystem>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::platform {

// Stored references to files that find an item again after it was renamed in its folder.
class Bookmarks {
public:
    enum class Creation { plain, suitableForBookmarkFile };

    virtual ~Bookmarks() = default;
    virtual Result<Bytes> create(const std::filesystem::path& url, Creation creation = Creation::plain) = 0;
    // Never asks the user and never mounts a volume. An item replaced at the bookmarked path resolves to that
    // path (its identity then tells the caller it changed); a missing one fails with ENOENT. `isStale`, when
    // given, says whether the item was found somewhere other than where the bookmark recorded it, so the
    // caller should make a new bookmark.
    virtual Result<std::filesystem::path> resolve(const Bytes& bookmark, bool* isStale = nullptr) = 0;

    // Alias files: a small file of our own format that holds one bookmark, written 0600 and atomically.
    static constexpr std::size_t aliasBookmarkLimit = 1048576;
    virtual Status writeAliasFile(const std::filesystem::path& file, const Bytes& bookmark);
    // The bookmark an alias file holds; EINVAL for anything that is not one (links are not followed).
    virtual Result<Bytes> aliasFileBookmark(const std::filesystem::path& file);
    // The target of an alias file; any other item (links and folders included) is itself.
    virtual Result<std::filesystem::path> resolveAliasFile(const std::filesystem::path& file);
};

}

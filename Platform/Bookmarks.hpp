#pragma once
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
};

}

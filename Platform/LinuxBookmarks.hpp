#pragma once
#include "Platform/Bookmarks.hpp"

namespace tarnwick::platform {

// A bookmark holds the path and the item's identity (device, inode, birth time). Resolution returns the
// path when the item is still there; otherwise the item of the same identity in the same folder (a rename);
// otherwise whatever now stands at the path, which the caller's own identity check then reads as changed.
class LinuxBookmarks final : public Bookmarks {
public:
    Result<Bytes> create(const std::filesystem::path& url, Creation creation) override;
    Result<std::filesystem::path> resolve(const Bytes& bookmark, bool* isStale = nullptr) override;
};

}

#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

class UserDefaults;

// What the Files pane shows: the pinned tray, or a folder the user chose.
struct FilesSource {
    enum class Kind { pinned, folder };

    Kind kind { Kind::pinned };
    std::filesystem::path url;  // the folder, for `folder`

    static FilesSource pinned() { return {}; }
    static FilesSource folder(std::filesystem::path url) { return { Kind::folder, std::move(url) }; }
    bool isFolder() const { return kind == Kind::folder; }

    // "pinned", or "folder:" and the folder key.
    std::string id() const;
    // Folders compare by exact URL, not by folder key.
    bool operator==(const FilesSource& o) const { return kind == o.kind && (kind == Kind::pinned || url == o.url); }
};

// The folders the user added, which source is active, and a bookmark per folder to find a moved one again.
struct FilesSourceList {
    static constexpr const char* defaultsKey = "tarnwick.filesSources.v1";

    std::vector<std::filesystem::path> folders;
    FilesSource active;
    std::map<std::string, Bytes> bookmarks;  // by folder key

    FilesSourceList() = default;
    // Collapses folders with one folder key to the first; an active folder that is not listed becomes Pinned.
    FilesSourceList(const std::vector<std::filesystem::path>& folders, const FilesSource& active);

    // The standardised path without one trailing "/" ("/" stays "/").
    static std::string folderKey(const std::filesystem::path& url);

    std::vector<FilesSource> allSources() const;
    std::optional<std::size_t> indexOfFolder(const std::filesystem::path& url) const;
    void addFolder(const std::filesystem::path& url);
    void removeFolder(const std::filesystem::path& url);
    // Follows moved folders through their bookmarks and renews stale bookmarks; true when the list changed.
    bool refreshBookmarks();

    // The stored form: {"folders":[…],"active":{"pinned":{}}|{"folder":{"_0":…}},"bookmarks":{…}}.
    Result<std::string> encoded() const;
    static Result<FilesSourceList> decode(const Bytes& bytes);

    // The list kept in the defaults as stored, without reading the file system; the empty list when nothing
    // readable is stored.
    static FilesSourceList loadStored(UserDefaults& defaults);
    // The stored list, repaired (and the repair written back).
    static FilesSourceList load(UserDefaults& defaults);
    // Writes the list; a stored value that does not read as a list is first kept aside in the same defaults.
    static void store(UserDefaults& defaults, const FilesSourceList& list);

    // Bookmarks take no part.
    bool operator==(const FilesSourceList& o) const { return folders == o.folders && active == o.active; }
};

}

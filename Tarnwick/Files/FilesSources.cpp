/*
 * Keeps the user's list of folders, repairs it when folders have moved, and stores it as JSON in
 * the defaults. Folders are matched by a key derived from their path, which also indexes the
 * bookmarks. Loading decodes the stored document, passes it through the constructor to collapse
 * duplicates, then follows the bookmarks and writes the list back if that changed it. Code that
 * alters a folder's path must move its bookmark and the active source along with it.
 */
#include "Tarnwick/Files/FilesSources.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Bookmarks.hpp"
#include "Platform/Trash.hpp"
#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Paths name folders without the trailing "/" their stored URLs carry, as every stored file URL reads back.
fs::path standardized(const fs::path& url) { return fs::path(FilesSourceList::folderKey(url)); }

std::string folderURLString(const fs::path& folder) {
    std::string text = filesjson::fileURLString(folder);
    if (!text.ends_with('/')) text += '/';
    return text;
}

// A failed creation gives no value instead of an error, so callers carry on with the bookmark they
// had, or with none.
std::optional<Bytes> folderBookmark(const fs::path& url) {
    auto made = FilesPlatform::current().bookmarks->create(url, platform::Bookmarks::Creation::plain);
    if (!made) return std::nullopt;
    return std::move(*made);
}

std::optional<struct stat> directoryStatus(const fs::path& url) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder and reports the
    // target's device and inode.
    if (::stat(url.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return st;
}

}

std::string FilesSource::id() const {
    return kind == Kind::pinned ? "pinned" : "folder:" + FilesSourceList::folderKey(url);
}

std::string FilesSourceList::folderKey(const fs::path& url) {
    // The normalisation works on the text alone and does not touch the disk: "/a/b/../c/" becomes
    // "/a/c". Symbolic links are not resolved, so two routes to one folder have different keys.
    std::string path = url.lexically_normal().string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

FilesSourceList::FilesSourceList(const std::vector<fs::path>& given, const FilesSource& wanted) {
    // The lookup runs against the folders added so far, so the first spelling wins and the order
    // is kept: "/a/", "/b", "/a" gives "/a", "/b".
    for (const auto& url : given)
        if (!indexOfFolder(url)) folders.push_back(standardized(url));
    if (wanted.isFolder() && indexOfFolder(wanted.url)) active = wanted;
}

std::vector<FilesSource> FilesSourceList::allSources() const {
    std::vector<FilesSource> all { FilesSource::pinned() };
    for (const auto& f : folders) all.push_back(FilesSource::folder(f));
    return all;
}

std::optional<std::size_t> FilesSourceList::indexOfFolder(const fs::path& url) const {
    const std::string key = folderKey(url);
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (folderKey(folders[i]) == key) return i;
    return std::nullopt;
}

void FilesSourceList::addFolder(const fs::path& url) {
    // Adding a listed folder again does not duplicate it, but still makes it active and tries to
    // renew its bookmark. The lookup on the next line always finds an entry, because one was there
    // or has just been added.
    if (!indexOfFolder(url)) folders.push_back(standardized(url));
    const fs::path listed = folders[*indexOfFolder(url)];
    active = FilesSource::folder(listed);
    // If no bookmark can be made, an earlier one for the folder stays.
    if (auto bookmark = folderBookmark(listed)) bookmarks[folderKey(listed)] = std::move(*bookmark);
}

void FilesSourceList::removeFolder(const fs::path& url) {
    const auto index = indexOfFolder(url);
    if (!index) return;
    // The path is copied before the erase, because the bookmark key and the comparison with the
    // active source still need it.
    const fs::path removed = folders[*index];
    folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(*index));
    bookmarks.erase(folderKey(removed));
    if (active == FilesSource::folder(removed)) active = FilesSource::pinned();
}

bool FilesSourceList::refreshBookmarks() {
    const auto& platform = FilesPlatform::current();
    bool changed = false;
    std::vector<fs::path> newFolders;
    std::map<std::string, Bytes> newBookmarks;
    // The new state is gathered in separate variables and replaces the list only at the end, so
    // the loop reads unchanged folders, bookmarks and active source throughout.
    FilesSource newActive = active;
    for (const auto& f : folders) {
        const std::string key = folderKey(f);
        fs::path r = f;
        std::optional<Bytes> b;
        if (auto it = bookmarks.find(key); it != bookmarks.end()) b = it->second;
        if (b) {
            bool stale = false;
            auto resolved = platform.bookmarks->resolve(*b, &stale);
            const auto target = resolved ? directoryStatus(*resolved) : std::nullopt;
            // A bookmark that does not resolve to a folder, or leads into the trash, changes
            // nothing: the listed path and the old bookmark both stay, so a later call can try
            // again.
            if (target && !platform.trash->isInTrash(*resolved)) {
                const auto current = directoryStatus(f);
                // Device and inode decide whether the folder moved, not the path text. If
                // "/a/Docs" became "/a/Papers", the old path is gone and the new one is taken. The
                // same happens when another folder now sits at "/a/Docs". Another path to the same
                // folder leaves the listed one alone.
                if (!current || current->st_dev != target->st_dev || current->st_ino != target->st_ino) {
                    r = standardized(*resolved);
                    changed = true;
                }
                if (stale || r != f) {
                    if (auto renewed = folderBookmark(r)) {
                        b = std::move(*renewed);
                        changed = true;
                    }
                }
            }
        } else if (auto made = folderBookmark(f)) {
            // A folder without a bookmark gets one here, and that alone counts as a change, so
            // load stores it.
            b = std::move(*made);
            changed = true;
        }
        if (active.isFolder() && folderKey(active.url) == key) newActive = FilesSource::folder(r);
        newFolders.push_back(r);
        // The bookmark is filed under the key of the new path, since the old key no longer matches
        // a folder that moved.
        if (b) newBookmarks[folderKey(r)] = std::move(*b);
    }
    if (!changed) return false;
    // Two entries may now lead to one folder, and the constructor merges them. The active source
    // then takes the listed spelling, because sources compare by exact path.
    FilesSourceList repaired(newFolders, newActive);
    if (repaired.active.isFolder()) repaired.active.url = repaired.folders[*repaired.indexOfFolder(repaired.active.url)];
    for (const auto& folder : repaired.folders)
        if (auto it = newBookmarks.find(folderKey(folder)); it != newBookmarks.end())
            repaired.bookmarks[folderKey(folder)] = it->second;
    *this = std::move(repaired);
    return true;
}

Result<std::string> FilesSourceList::encoded() const {
    json j = json::object();
    j["folders"] = json::array();
    for (const auto& f : folders) j["folders"].push_back(folderURLString(f));
    j["active"] = active.isFolder() ? json { { "folder", { { "_0", folderURLString(active.url) } } } }
                                    : json { { "pinned", json::object() } };
    j["bookmarks"] = json::object();
    for (const auto& [key, data] : bookmarks) j["bookmarks"][platform::storableText(key)] = base64::encode(data);
    return filesjson::dumpDocument(j);
}

Result<FilesSourceList> FilesSourceList::decode(const Bytes& bytes) {
    return filesjson::decodeDocument<FilesSourceList>(bytes, [](const JsonReader& root) {
        filesjson::requireRecordObject(root);
        FilesSourceList list;
        // The lists are filled as stored, without the constructor, so duplicates or an unlisted
        // active folder can still be present in the result.
        for (const auto& f : root["folders"].elements()) list.folders.push_back(filesjson::fileURL(f));
        const auto [index, payload] = root["active"].singleCase({ "pinned", "folder" });
        if (index == 1) list.active = FilesSource::folder(filesjson::fileURL(payload["_0"]));
        // The bookmarks are optional, so a document without them still decodes. Their keys go
        // through the counterpart of the conversion used when encoding.
        if (auto marks = root.ifPresent("bookmarks"))
            for (const auto& key : marks->keys())
                list.bookmarks[platform::restoreStoredText(key)] = (*marks)[key].data();
        return list;
    });
}

FilesSourceList FilesSourceList::loadStored(UserDefaults& defaults) {
    const auto bytes = defaults.data(defaultsKey);
    if (!bytes) return {};
    const auto decoded = decode(*bytes);
    if (!decoded) return {};
    FilesSourceList result(decoded->folders, decoded->active);
    // Only bookmarks of folders that survived the constructor are carried over, so entries without
    // a listed folder drop out.
    for (const auto& folder : result.folders)
        if (auto it = decoded->bookmarks.find(folderKey(folder)); it != decoded->bookmarks.end())
            result.bookmarks[folderKey(folder)] = it->second;
    return result;
}

FilesSourceList FilesSourceList::load(UserDefaults& defaults) {
    FilesSourceList result = loadStored(defaults);
    if (result.refreshBookmarks()) store(defaults, result);
    return result;
}

void FilesSourceList::store(UserDefaults& defaults, const FilesSourceList& list) {
    const auto text = list.encoded();
    // If encoding fails, the value already stored stays untouched.
    if (!text) return;
    if (defaults.object(defaultsKey)) {
        const auto bytes = defaults.data(defaultsKey);
        // This must come before the set below, which overwrites the value. A value of another
        // type, which yields no bytes, is treated like bytes that do not decode.
        if (!bytes || !decode(*bytes)) keepUnreadableValueAside(defaults, defaultsKey);
    }
    defaults.set(defaultsKey, PlistValue(bytesOf(*text)));
}

}

#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

// The tray as the Finder collection sees it, shared between the application and its File Provider extension.
// Kept free of application-only code so the extension can build the same sources.
namespace tarnwick {

constexpr const char* filesCatalogDidChangeNotification = "Tarnwick.FilesCatalogDidChange";
constexpr const char* filesCollectionAppGroup = "4MJQZ7TKD3.TarnwickCollectionPrototype";
constexpr const char* filesSharedRecoveryNotice =
    "Recovered the last good shared Files collection. The most recent catalog could not be read.";

// One Finder item: a stable id, a unique file name, the original it stands for and its alias data.
struct FilesFinderRecord {
    std::string id;
    std::string displayName;
    std::string sourceName;
    std::filesystem::path sourceURL;
    FilesIdentity sourceIdentity;
    Bytes aliasBookmarkData;
    std::uint64_t revision { 0 };
    bool operator==(const FilesFinderRecord&) const = default;
};

struct FilesFinderTombstone {
    std::string id;
    std::uint64_t revision { 0 };
    bool operator==(const FilesFinderTombstone&) const = default;
};

struct FilesFinderImportReceipt {
    Uuid entryID;
    std::string bookmarkDigest;
    bool operator==(const FilesFinderImportReceipt&) const = default;
};

// A pin that arrived from Finder, recorded with the save that adds it.
struct FilesFinderImport {
    std::string requestKey;
    Uuid entryID;
    std::string bookmarkDigest;
};

struct FilesReferenceSnapshot {
    std::int64_t version { 2 };
    std::string generation;
    std::uint64_t revision { 0 };
    std::vector<FilesTrayEntry> entries;
    std::vector<FilesFinderRecord> finderRecords;
    std::vector<FilesFinderTombstone> tombstones;
    std::optional<std::string> recoveryNotice;
    std::optional<std::map<std::string, FilesFinderImportReceipt>> finderImports;

    // Version 2, a new generation, revision 0, nothing else.
    static FilesReferenceSnapshot fresh();
    bool operator==(const FilesReferenceSnapshot&) const = default;
};

using FilesAliasDataProvider = std::function<Result<Bytes>(const FilesTrayEntry&)>;

// Case- and diacritic-insensitive, under "en_US_POSIX": how two Finder names collide.
std::string filesFoldedName(const std::string& name);
// The extension as the system splits it off ("archive.tar.gz" gives "gz"; ".profile" and "notes." none).
std::string filesPathExtension(const std::string& name);
// A Finder file name for `name` whose folded form is not in `taken`, which then holds it.
std::string uniqueDisplayName(const std::string& name, std::set<std::string>& taken);
// The next snapshot for the tray entries: records kept, renewed or made, tombstones for removed entries.
Result<FilesReferenceSnapshot> buildSnapshot(const FilesReferenceSnapshot& previous,
                                             const std::vector<FilesTrayEntry>& entries,
                                             const FilesAliasDataProvider& aliasData);

Result<std::string> encodeSnapshot(const FilesReferenceSnapshot& snapshot);

// The catalog folder "FilesCollection" with "tray.json", "tray.last-good.json" and "catalog.lock". Every
// access runs under an in-process mutex and an exclusive flock of "catalog.lock"; neither is recursive.
class FilesReferenceCatalog {
public:
    // The catalog of the app group's folder.
    static Result<std::shared_ptr<FilesReferenceCatalog>> make();
    explicit FilesReferenceCatalog(std::filesystem::path directory) : directory(std::move(directory)) {}

    const std::filesystem::path directory;

    Status withCatalogLock(const std::function<Status()>& body);

    Result<FilesReferenceSnapshot> readSnapshot();
    // Creates the catalog from the seed when neither of its files exists; otherwise reads it.
    Result<FilesReferenceSnapshot> readOrCreateSnapshot(const std::function<Result<std::vector<FilesTrayEntry>>()>& seedEntries,
                                                        const FilesAliasDataProvider& aliasData);

    // These expect the lock held.
    Result<FilesReferenceSnapshot> loadSnapshot();
    Result<FilesReferenceSnapshot> loadOrCreateSnapshot(
        const std::function<Result<std::vector<FilesTrayEntry>>()>& seedEntries, const FilesAliasDataProvider& aliasData);
    Status writeSnapshot(const FilesReferenceSnapshot& snapshot);
    // Builds from the entries, records the receipt when given, and writes only when something changed.
    Status publishEntries(const std::vector<FilesTrayEntry>& entries, const FilesAliasDataProvider& aliasData,
                          const std::optional<FilesFinderImport>& receipt);

    // Reads, decodes and validates one of the two files; no locking.
    static Result<FilesReferenceSnapshot> decodeSnapshot(const std::filesystem::path& url);

    std::filesystem::path currentURL() const { return directory / "tray.json"; }
    std::filesystem::path lastGoodURL() const { return directory / "tray.last-good.json"; }
    std::filesystem::path lockURL() const { return directory / "catalog.lock"; }

private:
    std::mutex m_lock;
};

}

#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Result.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"

namespace tarnwick {

// Loads and saves one tray store's catalog: the local "tray.json" with its last-good copy, or, for the
// application's own store, the shared Finder catalog that the local files only seed. Its operations run one
// at a time on its own queue, never on the main thread; the store awaits them there.
class FilesCatalogPersistence {
public:
    FilesCatalogPersistence(std::filesystem::path directory, bool publishesToFinder);
    virtual ~FilesCatalogPersistence() = default;
    FilesCatalogPersistence(const FilesCatalogPersistence&) = delete;
    FilesCatalogPersistence& operator=(const FilesCatalogPersistence&) = delete;

    virtual Result<FilesCatalogLoad> loadForStore();
    // The local files only; changes neither of them.
    virtual Result<FilesCatalogLoad> loadCatalog();
    // The entry id a Finder request already became, if any.
    virtual Result<std::optional<Uuid>> finderImportReceipt(const std::string& key, const std::string& bookmarkDigest);
    // Stores the entries as `revision`; an older revision than the last stored one writes no tray.
    virtual Status saveCatalog(const std::vector<FilesTrayEntry>& entries, std::int64_t revision,
                               const std::optional<FilesFinderImport>& finderImport);

    SerialQueue& queue() { return m_queue; }

    const std::filesystem::path directory;
    const bool publishesToFinder;
    // Only touched on the queue.
    std::shared_ptr<FilesReferenceCatalog> sharedCatalog;
    std::int64_t lastSavedRevision { 0 };

    std::filesystem::path currentURL() const { return directory / "tray.json"; }
    std::filesystem::path lastGoodURL() const { return directory / "tray.last-good.json"; }

private:
    SerialQueue m_queue { "tarnwick.files.catalog" };
};

}

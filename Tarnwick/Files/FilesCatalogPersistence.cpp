/*
 * Loads and saves the tray either through a shared catalog or through two local files, a current
 * one and a last-good one. Loading for the store creates the shared catalog when publishing is on,
 * and saving and receipts then follow whichever is present, so the load has to come first. The
 * local files serve as the seed when the shared catalog asks for one. A revision number kept
 * across saves stops older entries from replacing newer ones.
 */
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"

#include <sys/stat.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* unloadablePrefix = "The Files tray could not be loaded. Its saved catalogs were retained for recovery. ";

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool itemExists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

}

FilesCatalogPersistence::FilesCatalogPersistence(fs::path directory, bool publishesToFinder)
    : directory(std::move(directory)), publishesToFinder(publishesToFinder) {}

Result<FilesCatalogLoad> FilesCatalogPersistence::loadCatalog() {
    // With neither file there, this is a new tray: empty and without a notice. If just the
    // last-good file exists, decoding the current one fails and the copy is returned with the
    // recovery notice.
    if (!itemExists(currentURL()) && !itemExists(lastGoodURL())) return FilesCatalogLoad {};
    auto current = decodeCatalog(currentURL());
    if (current) return FilesCatalogLoad { std::move(current->entries), std::nullopt };
    auto lastGood = decodeCatalog(lastGoodURL());
    if (lastGood) return FilesCatalogLoad { std::move(lastGood->entries), filesRecoveredTrayNotice };
    return FilesBackendError::message(unloadablePrefix + current.error().localizedDescription());
}

Result<FilesCatalogLoad> FilesCatalogPersistence::loadForStore() {
    if (!sharedCatalog && !publishesToFinder) return loadCatalog();
    if (!sharedCatalog) {
        auto made = FilesReferenceCatalog::make();
        if (!made) return made.error();
        sharedCatalog = *made;
    }
    std::optional<std::string> seedNotice;
    bool seeded = false;
    // The first callback supplies the local entries as a seed and records that it ran, which later
    // decides whose notice is shown.
    auto snapshot = sharedCatalog->readOrCreateSnapshot(
        [&]() -> Result<std::vector<FilesTrayEntry>> {
            seeded = true;
            auto load = loadCatalog();
            if (!load) return load.error();
            seedNotice = load->notice;
            return std::move(load->entries);
        },
        makeAliasBookmark);
    if (!snapshot) return snapshot.error();
    const Status refreshed = sharedCatalog->withCatalogLock(
        [&] { return sharedCatalog->publishEntries(snapshot->entries, makeAliasBookmark, std::nullopt); });
    if (!refreshed) return refreshed.error();
    // A notice from the local files wins only if they seeded this very load; otherwise the
    // snapshot's own notice, if any, is passed on.
    return FilesCatalogLoad { snapshot->entries, seeded && seedNotice ? seedNotice : snapshot->recoveryNotice };
}

Result<std::optional<Uuid>> FilesCatalogPersistence::finderImportReceipt(const std::string& key,
                                                                         const std::string& bookmarkDigest) {
    if (!sharedCatalog) return std::optional<Uuid>();
    auto snapshot = sharedCatalog->readSnapshot();
    if (!snapshot) return snapshot.error();
    if (!snapshot->finderImports) return std::optional<Uuid>();
    const auto it = snapshot->finderImports->find(key);
    if (it == snapshot->finderImports->end()) return std::optional<Uuid>();
    // A known key with another digest is an error, not a missing receipt, so one request key
    // cannot stand for two originals.
    if (it->second.bookmarkDigest != bookmarkDigest)
        return FilesBackendError::message("This file manager request already refers to a different original.");
    return std::optional<Uuid>(it->second.entryID);
}

Status FilesCatalogPersistence::saveCatalog(const std::vector<FilesTrayEntry>& entries, std::int64_t revision,
                                            const std::optional<FilesFinderImport>& finderImport) {
    // After revision 5 is stored, a save of 4 or 5 leaves the tray alone and reports success. A
    // Finder import arriving with it is still recorded, published with the entries the shared
    // catalog holds now, not the older ones passed in.
    if (revision <= lastSavedRevision) {
        if (!sharedCatalog || !finderImport) return {};
        auto snapshot = sharedCatalog->readSnapshot();
        if (!snapshot) return snapshot.error();
        return sharedCatalog->withCatalogLock(
            [&] { return sharedCatalog->publishEntries(snapshot->entries, makeAliasBookmark, finderImport); });
    }
    if (sharedCatalog) {
        const Status published = sharedCatalog->withCatalogLock(
            [&] { return sharedCatalog->publishEntries(entries, makeAliasBookmark, finderImport); });
        if (!published) return published;
        // Advanced only after a successful publish, so a failed save can be tried again with the
        // same revision.
        lastSavedRevision = revision;
        return {};
    }
    if (auto made = Paths::ensurePrivateDirectory(directory); !made) return made;
    const std::string data = encodeCatalog(FilesCatalog { 1, entries });
    // The readable current catalog is copied to last-good before it is replaced, so a failure in
    // between leaves a good file. Saving A and then B to an empty directory gives A in both files,
    // then B as current and A as last-good.
    if (const auto current = decodeCatalog(currentURL())) {
        if (auto s = files::writeAtomically(lastGoodURL(), encodeCatalog(*current)); !s) return s;
    } else {
        // The unreadable bytes stay beside the catalog; they may be the user's latest tray.
        if (itemExists(currentURL()))
            if (auto kept = files::keepAside(currentURL()); !kept) return kept.error();
        // An existing last-good file is left as it is here, since it may be the only earlier tray
        // that can still be read.
        if (!itemExists(lastGoodURL()))
            if (auto s = files::writeAtomically(lastGoodURL(), data); !s) return s;
    }
    if (auto s = files::writeAtomically(currentURL(), data); !s) return s;
    lastSavedRevision = revision;
    return {};
}

}

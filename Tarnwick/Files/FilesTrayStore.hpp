#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Platform/FolderWatch.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "Tarnwick/Files/FilesSources.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {

class FilesCatalogPersistence;
class UserDefaults;
struct FilesPreparationJob;

// A source list after following its moved folders; `changed` when anything moved or was renewed.
struct FilesSourcesRepair {
    FilesSourceList list;
    bool changed { false };
};
// Repairs the list on the sources queue, where a folder on a volume that hangs holds nothing else.
Task<FilesSourcesRepair> repairedSources(FilesSourceList list);

// The Files tray: the pinned entries and their catalog, the folder sources, and the listing of a folder shown
// instead of Pinned. On the main thread only; file-system work runs off it and is re-checked when it returns.
class FilesTrayStore : public ObservableObject, public std::enable_shared_from_this<FilesTrayStore> {
public:
    using ListFolder = std::function<Task<Result<FilesFolderListing>>(std::filesystem::path folder)>;

    struct Configuration {
        std::filesystem::path directory;
        bool publishesToFinder { false };
        UserDefaults* sourceDefaults { nullptr };
        bool watchesFolders { false };
        bool sharesFinderCatalog { false };
        ListFolder listFolder;  // the default lister when empty
    };

    // A local store in "Tarnwick/Files" under Application Support: no Finder catalog, no stored sources.
    FilesTrayStore();
    explicit FilesTrayStore(Configuration configuration);
    // With a persistence object of the caller's; `configuration.directory` and `publishesToFinder` are its.
    FilesTrayStore(Configuration configuration, std::shared_ptr<FilesCatalogPersistence> persistence);
    ~FilesTrayStore() override;

    // The application's tray, publishing to the shared Finder catalog; made once and loading at once.
    static std::shared_ptr<FilesTrayStore> shared();
    // The shared store once something made it; never makes it.
    static FilesTrayStore* sharedIfMade();
    static Task<Result<FilesFolderListing>> defaultListFolder(std::filesystem::path folder);

    Published<std::vector<FilesTrayEntry>> entries { this, {} };
    Published<bool> isLoading { this, false };
    Published<bool> hasUnsavedChanges { this, false };
    Published<std::optional<std::string>> lastError { this, std::nullopt };
    Published<bool> canUndoRemoval { this, false };
    Published<FilesSourceList> sources { this, {} };
    // True from the start until the stored folder sources have been found again off the main thread; the
    // active folder is not listed meanwhile.
    Published<bool> isResolvingSources { this, false };
    bool sourcesResolutionStarted { false };
    Published<std::vector<FilesTrayEntry>> browsedEntries { this, {} };
    Published<bool> isBrowsing { this, false };
    Published<std::optional<std::string>> browsingError { this, std::nullopt };
    Published<std::optional<std::string>> browsingNotice { this, std::nullopt };
    std::shared_ptr<platform::FolderWatch::Watch> folderWatcher;
    // Names the current watch (a serial number, not a descriptor); -1 while nothing is watched.
    std::int32_t folderWatcherDescriptor { -1 };
    Task<> folderSettleTask;
    Published<std::vector<std::filesystem::path>> browsePath { this, {} };
    const std::shared_ptr<FilesCatalogPersistence> persistence;
    std::optional<Task<Result<FilesCatalogLoad>>> loadTask;
    bool loaded { false };
    int savesInFlight { 0 };
    bool finderAliasesNeedRecheck { true };
    std::int64_t revision { 0 };
    std::vector<std::pair<std::size_t, FilesTrayEntry>> removed;
    // Ids of entries a running operation or undo works on; no other action may touch them meanwhile.
    std::set<Uuid> operationIDs;
    std::map<Uuid, std::shared_ptr<FilesPreparationJob>> preparationJobs;
    std::optional<std::string> currentWatchedPath;
    Uuid browsingContext { Uuid::random() };
    Uuid folderLoadGeneration { Uuid::random() };
    std::int64_t browsingMetadataRevision { 0 };
    UserDefaults* const sourceDefaults;
    const bool watchesFolders;
    const bool sharesFinderCatalog;
    ListFolder listFolder;
    std::optional<Uuid> removalUndoOffer;
    std::vector<Uuid> removalUndoOrder;
    std::set<const void*> folderViewers;  // by identity; a viewer leaves by saying so
    std::optional<Task<Result<FilesFolderListing>>> folderListingTask;

    // Loading and saving.
    Task<> waitUntilLoaded();
    Task<Status> persist(bool reportsFailure, std::optional<FilesFinderImport> finderImport = std::nullopt);
    std::optional<FilesTrayEntry> existingEntry(const FilesTrayEntry& candidate) const;
    static std::vector<Result<FilesTrayEntry>> makeEntries(const std::vector<std::filesystem::path>& urls);
    std::optional<Uuid> browsingContextOfEntry(const Uuid& id) const;
    // Puts `updated` where the caller found `snapshot`; true when a pinned entry was replaced.
    Result<bool> replaceEntry(const FilesTrayEntry& snapshot, const FilesTrayEntry& updated, std::optional<Uuid> context);

    // What is shown.
    std::optional<std::filesystem::path> displayedFolder() const;
    bool isShowingFolder() const { return displayedFolder().has_value(); }
    const std::vector<FilesTrayEntry>& shownEntries() const;
    std::optional<FilesTrayEntry> entry(const Uuid& id) const;

    // Tray mutations.
    Task<std::vector<Uuid>> addFiles(std::vector<std::filesystem::path> urls);
    Task<> removeEntries(std::set<Uuid> ids, double undoWindow);
    Task<> undoRemoval();
    void clearRemovalUndo();
    void offerRemovalUndo(double duration);
    Task<> moveEntries(std::vector<Uuid> order);
    Task<Status> relink(Uuid id, std::filesystem::path url);
    // Builds a fresh entry for the item's new place off the main thread; when the tray holds the id it replaces
    // that entry and saves the tray. An id not in the tray is no error.
    Task<Status> relocateEntry(Uuid id, std::filesystem::path url);
    Task<Result<std::optional<Uuid>>> checkFinderImport(std::string key, std::string bookmarkDigest);
    Task<Result<Uuid>> addFinderImport(FilesTrayEntry entry, std::string key, std::string bookmarkDigest);

    // Sources and the browse path.
    Task<> showSource(FilesSource source);
    Task<> removeFolderSource(std::filesystem::path url);
    Task<> browseInto(std::filesystem::path url);
    Task<> navigateBack();
    Task<> applySourceChange(FilesSourceList list);
    // Follows moved folders through their bookmarks on the sources queue and publishes the repaired list,
    // unless the user changed the sources meanwhile; then lists the shown folder. Once per store: the
    // shared store starts it, and any store's first listing while it is due.
    Task<> resolveSources();
    void resetBrowsingContext();
    void setFolderViewer(bool isViewing, const void* viewer);
    bool hasFolderViewers() const { return !folderViewers.empty(); }

    // Listing and watching.
    Task<> reloadFolderListing();
    static std::vector<FilesTrayEntry> carryOverIDs(const std::vector<FilesTrayEntry>& old,
                                                    const std::vector<FilesTrayEntry>& fresh);
    void watchFolder(const std::filesystem::path& folder);
    void stopWatchingFolder();
    void finishFolderListing(const Uuid& generation);

    // Refreshing and opening.
    Task<> refreshEntries();
    static std::vector<FilesTrayEntry> rereadEntries(const std::vector<FilesTrayEntry>& candidates);
    Task<Result<std::filesystem::path>> resolveForOpening(Uuid id, bool allowsRetry = true);

    // Preparing files for previews and thumbnails (one job an entry, shared by its callers). The deadline is
    // an instant of the main loop's clock.
    static constexpr double preparationPollInterval = 0.05;
    static constexpr std::size_t thumbnailJobLimit = 2;
    Task<Result<std::filesystem::path>> preparedURL(Uuid id, bool forThumbnail, std::optional<double> deadline,
                                                    FilesPreviewPreparation::FixtureHooks fixtureHooks = {});
    // The file Preview can open: a cloud file downloaded and proven the same item first.
    Task<Result<std::filesystem::path>> preparePreview(Uuid id);

private:
    static void handleFolderChange(std::weak_ptr<FilesTrayStore> store, std::int32_t descriptor, unsigned events);
    void scheduleFolderSettle();
    void storeSources();

    std::int32_t m_nextWatch { 0 };
};

}

#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Apps/LaunchpadDiscoveredApp.hpp"
#include "Tarnwick/Apps/LaunchpadEntry.hpp"
#include "Tarnwick/Apps/LaunchpadLayoutStore.hpp"

namespace tarnwick {

class UserDefaults;
namespace platform {
class ApplicationEntries;
}

// The launchpad's entries, search, page, open folder and editing mode, and every change the views ask
// for; each user change saves the layout, discovery never does. Main thread only.
class LaunchpadModel : public ObservableObject {
public:
    static constexpr int columns = 6;
    static constexpr int rows = 4;
    static constexpr int pageSize = columns * rows;

    // None: the standard defaults and the installed application entries.
    explicit LaunchpadModel(UserDefaults* defaults = nullptr,
                            std::shared_ptr<platform::ApplicationEntries> source = nullptr);
    ~LaunchpadModel() override;
    LaunchpadModel(const LaunchpadModel&) = delete;
    LaunchpadModel& operator=(const LaunchpadModel&) = delete;

    Published<std::string> searchText { this, {} };
    Published<int> currentPage { this, 0 };
    Published<std::optional<Uuid>> openFolderID { this, std::nullopt };
    Published<bool> isEditing { this, false };
    Published<bool> presentationVisible { this, false };
    // While the first showing waits for its discovery (a source that reads off the main thread only).
    Published<bool> awaitingFirstDiscovery { this, false };

    const std::vector<LaunchpadEntry>& entries() const { return m_entries.get(); }
    Publisher<std::vector<LaunchpadEntry>> entriesPublisher() const { return m_entries.publisher(); }
    // Every assignment counts as a change of the entries.
    void setEntries(std::vector<LaunchpadEntry> entries);
    int entriesRevision() const { return m_entriesRevision; }
    int loadRevision() const { return m_loadRevision; }
    const std::optional<std::vector<LaunchpadEntry>>& loadedSavedLayout() const { return m_loadedSavedLayout; }
    const std::optional<std::vector<LaunchpadApp>>& knownApps() const { return m_knownApps; }
    int discoveryGeneration() const { return m_discoveryGeneration; }
    LaunchpadLayoutStore& store() { return m_store; }

    void reload();
    const std::vector<LaunchpadEntry>& filteredEntries();
    int pageCount();
    std::vector<LaunchpadEntry> entries(int page);
    void nextPage();
    void previousPage();
    void clampCurrentPage();
    std::optional<LaunchpadFolder> folder(const Uuid& id) const;

    bool reorder(const std::string& draggedID, const std::string& targetID, bool before, bool persist);
    void merge(const std::string& draggedID, const std::string& targetID);
    void deleteEntry(const std::string& id);
    void removeApp(const LaunchpadApp& app, const Uuid& folderID);
    void renameFolder(const Uuid& id, const std::string& name);
    void saveLayout();

    // Discovery: the known applications and their names into the cache; one background run; merging a
    // run's result when it is the latest.
    void setKnownApps(const std::vector<LaunchpadDiscoveredApp>& apps);
    void startDiscovery();
    void applyDiscovery(const std::vector<LaunchpadDiscoveredApp>& apps, int generation);

private:
    std::optional<std::size_t> indexOf(const std::string& id) const;
    std::optional<std::size_t> folderIndex(const Uuid& id) const;

    Published<std::vector<LaunchpadEntry>> m_entries { this, {} };
    LaunchpadLayoutStore m_store;
    std::shared_ptr<platform::ApplicationEntries> m_source;
    std::optional<std::vector<LaunchpadEntry>> m_filteredMemo;
    std::string m_filteredQuery;
    int m_filteredRevision { -1 };
    int m_entriesRevision { 0 };
    int m_loadRevision { 0 };
    std::optional<std::vector<LaunchpadEntry>> m_loadedSavedLayout;
    std::optional<std::vector<LaunchpadApp>> m_knownApps;
    int m_discoveryGeneration { 0 };
    // Lets a finished run find out on the main thread whether the model still exists.
    std::shared_ptr<LaunchpadModel*> m_alive;
};

}

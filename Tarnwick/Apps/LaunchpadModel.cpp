/*
 * Keeps the launchpad's entries and derives from them the search result, the pages and the outcome
 * of drags, merges, deletions and renames. reload shows the saved layout reconciled with the known
 * applications and, unless it discovered them on the spot, starts a background run whose result
 * applyDiscovery merges on the main thread. Entries change only through setEntries, whose revision
 * counter marks the search memo as stale and tells applyDiscovery whether anything changed since
 * loading. Edits alter a copy of the list, assign it and then save.
 */
#include "Tarnwick/Apps/LaunchpadModel.hpp"

#include <algorithm>
#include <filesystem>

#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Platform/ApplicationEntries.hpp"
#include "Tarnwick/Apps/LaunchpadDiscovery.hpp"

namespace tarnwick {

LaunchpadModel::LaunchpadModel(UserDefaults* defaults, std::shared_ptr<platform::ApplicationEntries> source)
    : m_store(defaults), m_source(std::move(source)), m_alive(std::make_shared<LaunchpadModel*>(this)) {}

LaunchpadModel::~LaunchpadModel() = default;

void LaunchpadModel::setEntries(std::vector<LaunchpadEntry> entries) {
    m_filteredMemo.reset();
    // The counter rises even when the new list equals the old one, so reload and applyDiscovery
    // compare before they assign.
    ++m_entriesRevision;
    m_entries = std::move(entries);
}

// A linear search in which the first match wins. The index holds only until the entries next
// change.
std::optional<std::size_t> LaunchpadModel::indexOf(const std::string& id) const {
    const auto& list = entries();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id() == id) return i;
    return std::nullopt;
}

std::optional<std::size_t> LaunchpadModel::folderIndex(const Uuid& id) const {
    const auto& list = entries();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const auto* f = list[i].folder(); f && f->id == id) return i;
    return std::nullopt;
}

// MARK: - Loading

void LaunchpadModel::reload() {
    const auto removed = m_store.removed();
    m_loadedSavedLayout = m_store.loadSavedLayout();
    bool discoveredNow = false;
    // Only with neither a saved layout nor an earlier discovery is there nothing to show, so only
    // then is discovery considered on the spot. A missing source counts as an empty result.
    if (!m_loadedSavedLayout && !m_knownApps) {
        const auto source = m_source ? m_source : platform::ApplicationEntries::installed();
        if (!source || source->readsOnMainThread()) {
            setKnownApps(source ? LaunchpadDiscovery::discoverApps(*source, false) : std::vector<LaunchpadDiscoveredApp> {});
            discoveredNow = true;
        } else if (!awaitingFirstDiscovery.get()) {
            // Reading entries is file I/O: the first showing waits for the background run instead.
            awaitingFirstDiscovery = true;
        }
    }
    auto loaded = LaunchpadDiscovery::reconcileLoadedLayout(
        m_loadedSavedLayout.value_or(std::vector<LaunchpadEntry> {}), m_knownApps.value_or(std::vector<LaunchpadApp> {}),
        removed, [](const std::string& path) {
            // The overload with an error code does not throw on a file system error; such a path
            // counts as absent.
            std::error_code ec;
            return std::filesystem::exists(path, ec);
        });
    if (loaded != entries()) setEntries(std::move(loaded));
    // Recorded even if nothing was assigned: as long as the two revisions stay equal, the entries
    // are untouched since this load.
    m_loadRevision = m_entriesRevision;
    if (currentPage.get() != 0) currentPage = 0;
    if (openFolderID.get()) openFolderID = std::nullopt;
    if (isEditing.get()) isEditing = false;
    if (!discoveredNow) startDiscovery();
}

// MARK: - Search and pages

const std::vector<LaunchpadEntry>& LaunchpadModel::filteredEntries() {
    // The memo is keyed by the entries' revision and the raw search text. Application names are
    // not part of that key, which is why setKnownApps drops the memo itself. The returned
    // reference lasts until the memo is next reset or rebuilt.
    if (m_filteredMemo && m_filteredRevision == m_entriesRevision && m_filteredQuery == searchText.get())
        return *m_filteredMemo;
    const std::string query = text::lowercased(text::trimmingWhitespaceAndNewlines(searchText.get()));
    std::vector<LaunchpadEntry> result;
    if (query.empty()) {
        result = entries();
    } else {
        const auto matches = [&](const LaunchpadApp& app) { return text::lowercased(app.displayName()).find(query) != std::string::npos; };
        for (const auto& entry : entries()) {
            if (const auto* app = entry.app()) {
                if (matches(*app)) result.push_back(entry);
                continue;
            }
            // An entry that is not an application is a folder, so the pointer is dereferenced
            // without a test.
            const auto& folder = *entry.folder();
            // A matching folder name keeps the folder whole. For a folder "Work" holding Mail and
            // Notes, "work" gives both applications, while "mail" gives the folder with Mail
            // alone.
            if (text::lowercased(folder.name).find(query) != std::string::npos) {
                result.push_back(entry);
                continue;
            }
            // The narrowed copy keeps the folder's id, so an edit made from a search result finds
            // the full folder in the entries.
            LaunchpadFolder narrowed { folder.id, folder.name, {} };
            for (const auto& app : folder.apps)
                if (matches(app)) narrowed.apps.push_back(app);
            if (!narrowed.apps.empty()) result.emplace_back(std::move(narrowed));
        }
    }
    m_filteredMemo = std::move(result);
    m_filteredRevision = m_entriesRevision;
    m_filteredQuery = searchText.get();
    return *m_filteredMemo;
}

int LaunchpadModel::pageCount() {
    const auto count = static_cast<int>(filteredEntries().size());
    // Rounds up, with 24 entries to a page: 25 entries give (25 + 23) / 24 = 2 pages. An empty
    // list still has one page.
    return std::max(1, (count + pageSize - 1) / pageSize);
}

std::vector<LaunchpadEntry> LaunchpadModel::entries(int page) {
    const auto& list = filteredEntries();
    // A negative page reads as page 0, and one past the end gives an empty list. With 30 entries,
    // page 1 covers indices 24 to 29.
    const std::size_t start = static_cast<std::size_t>(std::max(page, 0)) * pageSize;
    if (start >= list.size()) return {};
    const std::size_t end = std::min(list.size(), start + pageSize);
    return { list.begin() + static_cast<std::ptrdiff_t>(start), list.begin() + static_cast<std::ptrdiff_t>(end) };
}

// pageCount is at least 1, so the upper bound never falls below 0.
void LaunchpadModel::nextPage() { currentPage = std::min(currentPage.get() + 1, pageCount() - 1); }

void LaunchpadModel::previousPage() { currentPage = std::max(currentPage.get() - 1, 0); }

void LaunchpadModel::clampCurrentPage() {
    // A shorter list can leave the page past its end: when 25 entries become 24, page 1 turns into
    // page 0.
    const int clamped = std::min(currentPage.get(), pageCount() - 1);
    if (clamped != currentPage.get()) currentPage = clamped;
}

std::optional<LaunchpadFolder> LaunchpadModel::folder(const Uuid& id) const {
    if (auto i = folderIndex(id)) return *entries()[*i].folder();
    return std::nullopt;
}

// MARK: - Editing

bool LaunchpadModel::reorder(const std::string& draggedID, const std::string& targetID, bool before, bool persist) {
    if (draggedID == targetID) return false;
    const auto f = indexOf(draggedID);
    const auto t = indexOf(targetID);
    if (!f || !t) return false;
    const long count = static_cast<long>(entries().size());
    // The target's index is turned into an insertion index for the list without the dragged entry.
    // Dragging B before E in A B C D E starts at 4 and drops to 3, as B's removal shifts E left;
    // inserting there gives A C D B E.
    long to = static_cast<long>(*t);
    if (*f < *t) to -= 1;
    if (!before) to += 1;
    to = std::clamp(to, 0L, count - 1);
    // Dropping an entry before its right neighbour or after its left one changes nothing, so
    // nothing is assigned or saved.
    if (to == static_cast<long>(*f)) return false;
    auto list = entries();
    LaunchpadEntry moved = list[*f];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*f));
    // The list is assigned twice, first without the dragged entry and then with it in its new
    // place, so the revision rises by two.
    setEntries(list);
    list.insert(list.begin() + to, std::move(moved));
    setEntries(std::move(list));
    // Without persist the new order lives in memory only; the next save of any kind writes it, and
    // a reload before that returns to the stored order.
    if (persist) saveLayout();
    return true;
}

void LaunchpadModel::merge(const std::string& draggedID, const std::string& targetID) {
    if (draggedID == targetID) return;
    const auto f = indexOf(draggedID);
    const auto t = indexOf(targetID);
    if (!f || !t) return;
    auto list = entries();
    const LaunchpadEntry dragged = list[*f];
    const LaunchpadEntry target = list[*t];
    // The merged folder takes the target's place, which moves one back if the dragged entry stood
    // ahead of it: dragging 2 onto 5 puts the folder at 4.
    const std::size_t at = *f < *t ? *t - 1 : *t;
    LaunchpadFolder result;
    // A target folder keeps its id and name and gains the dragged applications at its end. A
    // folder dropped on an application becomes a new folder with the dragged one's name and the
    // target application last. Two applications form a new folder, target first.
    if (const auto* targetFolder = target.folder()) {
        result = *targetFolder;
        if (const auto* draggedFolder = dragged.folder())
            result.apps.insert(result.apps.end(), draggedFolder->apps.begin(), draggedFolder->apps.end());
        else
            result.apps.push_back(*dragged.app());
    } else if (const auto* draggedFolder = dragged.folder()) {
        result = LaunchpadFolder { Uuid::random(), draggedFolder->name, draggedFolder->apps };
        result.apps.push_back(*target.app());
    } else {
        result = LaunchpadFolder { Uuid::random(), "Untitled", { *target.app(), *dragged.app() } };
    }
    // The larger index is erased first so that the smaller one still points at its entry.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(std::max(*f, *t)));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(std::min(*f, *t)));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), LaunchpadEntry(std::move(result)));
    setEntries(std::move(list));
    clampCurrentPage();
    saveLayout();
}

void LaunchpadModel::deleteEntry(const std::string& id) {
    const auto i = indexOf(id);
    if (!i) return;
    auto list = entries();
    // A copy, because both branches read the entry after it has been erased from the list.
    const LaunchpadEntry entry = list[*i];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*i));
    if (const auto* folder = entry.folder()) {
        // Deleting a folder puts its applications back in its place, and none of them joins the
        // removed list. Only deleting a single application records its path there, which later
        // reloads and discoveries take into account.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(*i), folder->apps.begin(), folder->apps.end());
        setEntries(std::move(list));
        if (openFolderID.get() == folder->id) openFolderID = std::nullopt;
    } else {
        setEntries(std::move(list));
        m_store.addRemoved(entry.app()->id());
    }
    clampCurrentPage();
    saveLayout();
}

void LaunchpadModel::removeApp(const LaunchpadApp& app, const Uuid& folderID) {
    const auto i = folderIndex(folderID);
    if (!i) return;
    auto list = entries();
    LaunchpadFolder folder = *list[*i].folder();
    std::erase(folder.apps, app);
    // The application moves to the place right after its folder. If it was the last one, it
    // replaces the folder instead, and the open panel closes because its folder is gone.
    if (!folder.apps.empty()) {
        list[*i] = LaunchpadEntry(std::move(folder));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(*i + 1), LaunchpadEntry(app));
        setEntries(std::move(list));
    } else {
        list[*i] = LaunchpadEntry(app);
        setEntries(std::move(list));
        openFolderID = std::nullopt;
    }
    saveLayout();
}

void LaunchpadModel::renameFolder(const Uuid& id, const std::string& name) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(name);
    // A blank name is ignored, so clearing the title field during a live rename leaves the
    // folder's last name in place.
    if (trimmed.empty()) return;
    const auto i = folderIndex(id);
    // The comparison uses the trimmed name, so typing a trailing space neither changes the entries
    // nor saves.
    if (!i || entries()[*i].folder()->name == trimmed) return;
    auto list = entries();
    list[*i].folder()->name = trimmed;
    setEntries(std::move(list));
    saveLayout();
}

void LaunchpadModel::saveLayout() { m_store.saveLayout(entries()); }

// MARK: - Discovery

void LaunchpadModel::setKnownApps(const std::vector<LaunchpadDiscoveredApp>& apps) {
    std::vector<LaunchpadApp> known;
    known.reserve(apps.size());
    auto& cache = LaunchpadApp::displayNameCache();
    bool renamed = false;
    for (const auto& found : apps) {
        LaunchpadApp app { found.url };
        // An empty entry id leaves the cached one as it was.
        if (!found.entryId.empty()) LaunchpadApp::entryIdCache()[app.id()] = found.entryId;
        if (found.name) {
            // The lookup creates an empty slot for a new path, so a first non-empty name counts as
            // a rename and triggers the refresh below.
            auto& slot = cache[app.id()];
            renamed = renamed || slot != *found.name;
            slot = *found.name;
        }
        known.push_back(std::move(app));
    }
    m_knownApps = std::move(known);
    if (renamed) {
        // Names feed the search; the views redraw their labels.
        m_filteredMemo.reset();
        objectWillChange.emit();
    }
}

void LaunchpadModel::startDiscovery() {
    // Each run carries its own number. If run 2 starts before the result of run 1 arrives, that
    // result still updates the known applications and names, but applyDiscovery leaves the entries
    // alone.
    const int generation = ++m_discoveryGeneration;
    auto source = m_source ? m_source : platform::ApplicationEntries::installed();
    // The background work holds only this weak pointer and never touches the model. The pointer is
    // locked on the main thread, so a result that arrives after the model's end is dropped.
    std::weak_ptr<LaunchpadModel*> alive = m_alive;
    RunLoop* mainLoop = &RunLoop::main();
    LaunchpadDiscovery::queue().async([source = std::move(source), alive, mainLoop, generation] {
        auto found = source ? LaunchpadDiscovery::discoverApps(*source, true) : std::vector<LaunchpadDiscoveredApp> {};
        RunLoop::postIfAlive(mainLoop, [alive, generation, found = std::move(found)] {
            if (auto model = alive.lock()) (*model)->applyDiscovery(found, generation);
        });
    });
}

void LaunchpadModel::applyDiscovery(const std::vector<LaunchpadDiscoveredApp>& apps, int generation) {
    setKnownApps(apps);
    if (generation != m_discoveryGeneration) return;
    // With entries untouched since loading, the merge starts from the layout as stored, not from
    // the list reload reconciled for showing. After a change it starts from the current entries,
    // so the user's edits stay. The conditional yields a temporary copy, whose life the const
    // reference extends.
    const auto& base = m_entriesRevision == m_loadRevision ? m_loadedSavedLayout.value_or(std::vector<LaunchpadEntry> {})
                                                           : entries();
    const auto removed = m_store.removed();
    std::set<std::string> knownPaths;
    for (const auto& app : *m_knownApps) knownPaths.insert(app.id());
    auto merged = LaunchpadDiscovery::reconcileDiscoveredLayout(base, *m_knownApps, removed, knownPaths);
    if (merged != entries()) {
        setEntries(std::move(merged));
        clampCurrentPage();
    }
    // Cleared even when the merge changed nothing, so the first showing does not go on waiting
    // after an empty discovery.
    if (awaitingFirstDiscovery.get()) awaitingFirstDiscovery = false;
}

}

#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

#include <algorithm>
#include <memory>

#include "Foundation/RunLoop.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/Learning/IslandPracticeWindowArt.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXReader.hpp"
#include "Tarnwick/WindowShelf/WindowShelfNewWindow.hpp"

namespace tarnwick {

namespace {

constexpr const char* accessibilityReason = "Allow Accessibility to open a new window.";
constexpr const char* unreadableMessage = "Some apps couldn’t be read.";

// The selected application's windows first, each group in its order.
std::vector<WindowShelfItem> selectedFirst(const std::vector<WindowShelfItem>& list, const std::string& selected) {
    std::vector<WindowShelfItem> ordered;
    for (const auto& w : list)
        if (w.bundleIdentifier == selected) ordered.push_back(w);
    for (const auto& w : list)
        if (w.bundleIdentifier != selected) ordered.push_back(w);
    return ordered;
}

std::vector<WindowShelfRunningApplicationRef> workspaceInstances(const std::string& bundleIdentifier) {
    std::vector<WindowShelfRunningApplicationRef> running;
    if (auto* workspace = platform::workspace())
        for (const auto& app : workspace->runningApplications(bundleIdentifier))
            if (app) running.push_back(std::make_shared<WindowShelfPlatformApplication>(app));
    return running;
}

}

const Subject<WindowShelfInventoryChange>& WindowShelfService::inventoryChanges() {
    static const auto* subject = new Subject<WindowShelfInventoryChange>;
    return *subject;
}

SerialQueue& WindowShelfService::userInitiatedQueue() {
    static auto* queue = new SerialQueue("com.tarnwick.windowshelf.user-initiated");
    return *queue;
}

SerialQueue& WindowShelfService::utilityQueue() {
    static auto* queue = new SerialQueue("com.tarnwick.windowshelf.utility");
    return *queue;
}

WindowShelfService::WindowShelfService(Operations ops, std::optional<Publisher<std::string>> applicationTerminations)
    : operations(std::move(ops)), m_selfHolder(this, [](WindowShelfService*) {}), m_self(m_selfHolder) {
    installDefaults();
    const auto weak = weakSelf();
    const auto deliver = [weak](const std::string& bundleIdentifier) {
        if (auto self = weak.lock()) self->handleApplicationTermination(bundleIdentifier);
    };
    if (applicationTerminations) {
        m_applicationTerminationSubscription = applicationTerminations->sink(deliver);
    } else if (auto* workspace = platform::workspace()) {
        m_applicationTerminationSubscription = workspace->didTerminateApplication.connect([deliver](const platform::RunningApplicationRef& app) {
            if (!app) return;
            if (auto bundle = app->bundleIdentifier()) deliver(*bundle);
        });
    }
}

WindowShelfService::~WindowShelfService() {
    m_selfHolder.reset();
    for (auto& [_, handle] : m_countTasks) handle.cancel();
    for (Handle* h : { &m_loadTask, &m_inventoryRefreshTask, &m_thumbnailTask, &m_shareableContentTask, &m_closeTask,
                       &m_newWindowAvailabilityTask, &m_newWindowTask, &m_activationTask, &m_activationRefreshTask, &m_permissionPollTask })
        h->cancel();
    if (m_thumbnailBatch) m_thumbnailBatch->cancel();
}

void WindowShelfService::installDefaults() {
    auto& o = operations;
    if (!o.runningApplications) o.runningApplications = workspaceInstances;
    if (!o.raiseWindow) o.raiseWindow = WindowShelfAXDriver::raise;
    if (!o.activateApplication) o.activateApplication = [](WindowShelfItem item) { return WindowShelfAXDriver::activateApplication(std::move(item)); };
    if (!o.discoverNewWindow) o.discoverNewWindow = discoverNewWindowCommand;
    if (!o.performNewWindow) o.performNewWindow = pressNewWindowMenuItem;
    if (!o.activateNewWindowApplication) o.activateNewWindowApplication = activateNewWindowTarget;
    if (!o.inventory) o.inventory = WindowShelfAXDriver::inventory;
    if (!o.batchInventory) o.batchInventory = WindowShelfAXDriver::batchInventory;
    if (!o.closeWindow) o.closeWindow = WindowShelfAXDriver::close;
    if (!o.readContext) o.readContext = WindowShelfAXDriver::currentContext;
    if (!o.isTrusted) o.isTrusted = [] { return windowShelfIsProcessTrusted(); };
    if (!o.isScreenCaptureAllowed) o.isScreenCaptureAllowed = [] {
        return platform::Services::isInstalled() && platform::Services::current().permissions
            && platform::Services::current().permissions->preflightScreenCaptureAccess();
    };
    if (!o.shareableContent) o.shareableContent = windowShelfShareableContent;
    if (!o.captureWindow) o.captureWindow = windowShelfCaptureWindow;
    if (!o.isActiveProcess) o.isActiveProcess = [](std::int32_t pid) {
        auto* workspace = platform::workspace();
        if (!workspace) return false;
        for (const auto& app : workspace->runningApplications())
            if (app && app->processIdentifier() == pid) return app->isActive();
        return false;
    };
}

bool WindowShelfService::isTrusted() const { return operations.isTrusted && operations.isTrusted(); }
bool WindowShelfService::isScreenCaptureAllowed() const { return operations.isScreenCaptureAllowed && operations.isScreenCaptureAllowed(); }

bool WindowShelfService::selectionIs(int generation, const std::optional<std::string>& bundleIdentifier) const {
    return m_selectionGeneration == generation && selectedBundleIdentifier.get() == bundleIdentifier;
}

bool WindowShelfService::isSampleWindow(const WindowShelfItem& item) const {
    return isSampleMode() && !sampleLiveBundleIdentifiers.contains(item.bundleIdentifier);
}

void WindowShelfService::cancelActivation() {
    m_activationTask.cancel();
    m_activationRequestID.reset();
    publishIfChanged(activatingWindowID, std::nullopt);
}

void WindowShelfService::loadWindows(const std::string& b) {
    if (isSampleMode()) {
        selectSampleApplication(b);
        loadLiveSampleWindows();
        return;
    }
    const int g = ++m_selectionGeneration;
    cancelActivation();
    m_inventoryRefreshTask.cancel();
    m_activationRefreshTask.cancel();
    m_loadTask.cancel();
    cancelThumbnailWork();
    m_shareableContentTask.cancel();
    m_shareableContent.reset();
    if (isScreenCaptureAllowed()) startShareableContentFetch();
    m_closeTask.cancel();
    publishIfChanged(closingWindowID, std::nullopt);
    m_permissionPollTask.cancel();
    for (auto& [_, handle] : m_countTasks) handle.cancel();
    m_countTasks.clear();
    m_countRequestsInFlight.clear();
    const bool trusted = isTrusted();
    beginSelection(b, trusted);
    if (!trusted) {
        enterNeedsAccessibility();
        return;
    }
    m_loadTask.task = loadTaskBody(weakSelf(), b, g);
}

void WindowShelfService::beginSelection(const std::string& b, bool trusted) {
    resetNewWindowState();
    const bool keep = selectedBundleIdentifier.get() && loadState.get() == WindowShelfLoadState::ready && !windows->empty();
    publishIfChanged(selectedBundleIdentifier, b);
    setMessage(std::nullopt);
    if (trusted) {
        if (!keep) {
            publishIfChanged(windows, std::vector<WindowShelfItem> {});
            publishIfChanged(unreadableBundleIdentifiers, std::set<std::string> {});
            publishIfChanged(loadState, WindowShelfLoadState::loading);
        }
        refreshNewWindowAvailability();
        return;
    }
    publishIfChanged(newWindowAvailability, WindowShelfNewWindowAvailability::unavailable(accessibilityReason));
    publishIfChanged(windows, std::vector<WindowShelfItem> {});
    publishIfChanged(thumbnails, Thumbnails {});
    publishIfChanged(unreadableBundleIdentifiers, std::set<std::string> {});
    publishIfChanged(loadState, WindowShelfLoadState::needsAccessibility);
}

Task<> WindowShelfService::loadTaskBody(std::weak_ptr<WindowShelfService> weak, std::string b, int g) {
    auto self = weak.lock();
    if (!self) co_return;
    auto batch = self->operations.batchInventory;
    const auto context = self->readContext();
    self.reset();
    auto reading = onQueue(userInitiatedQueue(), [batch, b, context](const CancellationToken& t) { return batch(b, {}, context, t); });
    const WindowShelfBatchInventoryResult result = co_await reading;
    self = weak.lock();
    if (!self || currentTaskIsCancelled() || !self->selectionIs(g, b)) co_return;
    self->applyLoadedInventory(result, false, g, b);
    self->m_loadTask.task = {};
    self->startInventoryRefresh(b, g);
}

void WindowShelfService::applyLoadedInventory(const WindowShelfBatchInventoryResult& r, bool reconciling, int g, const std::string& b) {
    const std::vector<WindowShelfItem> before = windows.get();
    const auto merged = reconciling ? reconcileWindowItems(before, r.windows, r.unavailableBundleIdentifiers) : r.windows;
    auto ordered = selectedFirst(merged, b);
    const bool empty = ordered.empty();
    publishIfChanged(windows, std::move(ordered));
    chooseThumbnails(before, reconciling, g, b);
    applyBatchCounts(r, reconciling);
    if (!empty) publishIfChanged(loadState, WindowShelfLoadState::ready);
    else if (r.counts.empty() && !r.unavailableBundleIdentifiers.empty()) publishIfChanged(loadState, WindowShelfLoadState::unavailable);
    else publishIfChanged(loadState, WindowShelfLoadState::noWindows);
    refreshNewWindowAvailability();
}

void WindowShelfService::startInventoryRefresh(const std::string& b, int g) {
    m_inventoryRefreshTask.cancel();
    m_inventoryRefreshTask.task = refreshLoop(weakSelf(), b, g);
}

Task<> WindowShelfService::refreshLoop(std::weak_ptr<WindowShelfService> weak, std::string b, int g) {
    for (;;) {
        if (currentTaskIsCancelled()) co_return;
        const bool slept = co_await sleep(2);
        if (!slept) co_return;
        auto self = weak.lock();
        if (!self || !self->selectionIs(g, b)) co_return;
        if (self->isActionInFlight() || self->m_activationRefreshTask.exists()) continue;
        const int revision = self->m_inventoryRevision;
        std::vector<std::string> extra;
        for (const auto& w : self->windows.get())
            if (std::find(extra.begin(), extra.end(), w.bundleIdentifier) == extra.end()) extra.push_back(w.bundleIdentifier);
        auto batch = self->operations.batchInventory;
        const auto context = self->readContext();
        self.reset();
        auto reading = onQueue(utilityQueue(), [batch, b, extra, context](const CancellationToken& t) { return batch(b, extra, context, t); });
        const WindowShelfBatchInventoryResult result = co_await reading;
        if (currentTaskIsCancelled()) co_return;
        self = weak.lock();
        if (!self || !self->selectionIs(g, b)) co_return;
        if (self->m_inventoryRevision == revision && !self->isActionInFlight() && !self->m_activationRefreshTask.exists())
            self->applyLoadedInventory(result, true, g, b);
    }
}

void WindowShelfService::cancelSelectionWork() {
    resetNewWindowState();
    cancelActivation();
    m_inventoryRefreshTask.cancel();
    m_activationRefreshTask.cancel();
    m_loadTask.cancel();
    cancelThumbnailWork();
    m_shareableContentTask.cancel();
    m_shareableContent.reset();
    m_closeTask.cancel();
    publishIfChanged(closingWindowID, std::nullopt);
    m_permissionPollTask.cancel();
}

void WindowShelfService::clearSelection() {
    ++m_selectionGeneration;
    cancelSelectionWork();
    publishIfChanged(selectedBundleIdentifier, std::nullopt);
    publishIfChanged(windows, std::vector<WindowShelfItem> {});
    publishIfChanged(unreadableBundleIdentifiers, std::set<std::string> {});
    publishIfChanged(thumbnails, Thumbnails {});
    m_thumbnailAttemptedAt.clear();
    publishIfChanged(loadState, WindowShelfLoadState::idle);
    setMessage(std::nullopt);
}

void WindowShelfService::handleApplicationTermination(const std::string& a) {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(a)) return;
    const auto& selected = selectedBundleIdentifier.get();
    if (!selected) return;
    if (*selected != a) {
        const bool listed = std::any_of(windows->begin(), windows->end(), [&](const WindowShelfItem& w) { return w.bundleIdentifier == a; });
        if (!counts->contains(a) && !listed) return;
    }
    terminationCountBookkeeping(a);
    const std::string current = *selectedBundleIdentifier.get();
    loadWindows(current);
    if (!isSampleMode()) broadcast(a, WindowShelfInventoryChange::Reason::structure);
}

void WindowShelfService::broadcast(const std::string& a, WindowShelfInventoryChange::Reason reason) const {
    inventoryChanges().send(WindowShelfInventoryChange { synchronizationID, a, reason });
}

void WindowShelfService::handleInventoryChange(const WindowShelfInventoryChange& change) {
    if (isSampleMode() || change.sourceID == synchronizationID) return;
    m_lastApplied = change;
    if (change.reason == WindowShelfInventoryChange::Reason::activation) {
        scheduleActivationRefresh(change.bundleIdentifier, false);
        return;
    }
    if (const auto& selected = selectedBundleIdentifier.get()) {
        const std::string current = *selected;
        loadWindows(current);
    } else {
        refreshWindowCount(change.bundleIdentifier, true);
    }
}

void WindowShelfService::enterNeedsAccessibility() {
    if (isSampleMode() || loadState.get() != WindowShelfLoadState::needsAccessibility) return;
    const auto& selected = selectedBundleIdentifier.get();
    if (!selected) return;
    m_inventoryRefreshTask.cancel();
    m_newWindowAvailabilityTask.cancel();
    publishIfChanged(newWindowAvailability, WindowShelfNewWindowAvailability::unavailable(accessibilityReason));
    m_permissionPollTask.cancel();
    m_permissionPollTask.task = permissionPoll(weakSelf(), *selected, m_selectionGeneration);
}

Task<> WindowShelfService::permissionPoll(std::weak_ptr<WindowShelfService> weak, std::string b, int g) {
    for (;;) {
        auto self = weak.lock();
        if (currentTaskIsCancelled() || !self || !self->selectionIs(g, b)) co_return;
        if (self->isTrusted()) {
            self->loadWindows(b);
            co_return;
        }
        self.reset();
        const bool slept = co_await sleep(0.5);
        if (!slept) co_return;
    }
}

void WindowShelfService::requestAccessibility(const std::string& b) {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(b)) return;
    if (selectedBundleIdentifier.get() != b) return;
    if (!isTrusted()) {
        const auto weak = weakSelf();
        (void)SystemPromptYield::yield([weak] {
            auto self = weak.lock();
            return self ? self->isTrusted() : true;
        });
        if (platform::Services::isInstalled() && platform::Services::current().permissions)
            platform::Services::current().permissions->isProcessTrustedWithOptions(true);
    }
    enterNeedsAccessibility();
}

void WindowShelfService::showSampleWindows(std::vector<WindowShelfItem> samples, Thumbnails images, std::set<std::string> live) {
    clearSelection();
    publishIfChanged(counts, std::map<std::string, int> {});
    publishIfChanged(partialCountBundleIdentifiers, std::set<std::string> {});
    std::map<std::string, int> sampleCounts;
    for (const auto& w : samples) ++sampleCounts[w.bundleIdentifier];
    sampleWindows = std::move(samples);
    sampleThumbnails = std::move(images);
    sampleLiveBundleIdentifiers = std::move(live);
    publishIfChanged(sampleCurrentWindowID, std::nullopt);
    publishIfChanged(counts, std::move(sampleCounts));
}

void WindowShelfService::clearSampleWindows() {
    if (!isSampleMode()) return;
    sampleWindows = std::nullopt;
    sampleThumbnails.clear();
    sampleLiveBundleIdentifiers.clear();
    publishIfChanged(sampleCurrentWindowID, std::nullopt);
    clearSelection();
    publishIfChanged(counts, std::map<std::string, int> {});
    publishIfChanged(partialCountBundleIdentifiers, std::set<std::string> {});
}

void WindowShelfService::selectSampleApplication(const std::string& b) {
    publishIfChanged(selectedBundleIdentifier, b);
    std::vector<WindowShelfItem> list = sampleWindows->value_or(std::vector<WindowShelfItem> {});
    Thumbnails images = sampleThumbnails;
    for (const auto& w : windows.get())
        if (sampleLiveBundleIdentifiers.contains(w.bundleIdentifier)) {
            list.push_back(w);
            if (const auto it = thumbnails->find(w.id); it != thumbnails->end()) images[w.id] = it->second;
        }
    publishIfChanged(windows, selectedFirst(list, b));
    publishIfChanged(thumbnails, std::move(images));
    if (!counts->contains(b) && !sampleLiveBundleIdentifiers.contains(b)) counts.modify([&](auto& c) { c[b] = 0; });
    publishIfChanged(unreadableBundleIdentifiers, std::set<std::string> {});
    publishIfChanged(loadState, windows->empty() ? WindowShelfLoadState::noWindows : WindowShelfLoadState::ready);
    publishIfChanged(activatingWindowID, std::nullopt);
    publishIfChanged(closingWindowID, std::nullopt);
    setMessage(std::nullopt);
}

void WindowShelfService::loadLiveSampleWindows() {
    if (sampleLiveBundleIdentifiers.empty() || !isTrusted() || !selectedBundleIdentifier.get()) return;
    m_loadTask.cancel();
    std::vector<std::string> live(sampleLiveBundleIdentifiers.begin(), sampleLiveBundleIdentifiers.end());
    m_loadTask.task = liveSampleLoad(weakSelf(), std::move(live), m_selectionGeneration);
}

Task<> WindowShelfService::liveSampleLoad(std::weak_ptr<WindowShelfService> weak, std::vector<std::string> live, int g) {
    auto self = weak.lock();
    if (!self) co_return;
    const auto selection = self->selectedBundleIdentifier.get();
    auto inventory = self->operations.inventory;
    const auto context = self->readContext();
    self.reset();
    auto reading = onQueue(userInitiatedQueue(), [inventory, live, context](const CancellationToken& t) {
        std::vector<WindowShelfInventoryResult> results;
        for (const auto& b : live) {
            if (t.isCancelled()) break;
            results.push_back(inventory(b, context, t));
        }
        return results;
    });
    const std::vector<WindowShelfInventoryResult> results = co_await reading;
    self = weak.lock();
    if (!self || currentTaskIsCancelled() || !self->isSampleMode() || !self->selectionIs(g, selection)) co_return;
    self->m_loadTask.task = {};
    bool anyWindows = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& r = results[i];
        using K = WindowShelfInventoryResult::Kind;
        if (r.kind == K::appNotRunning) {
            self->applyInventory({}, live[i], false);
            self->recordWindowCount(0, live[i], false);
        } else if (r.kind == K::windows) {
            self->applyInventory(r.items, live[i], r.isPartial);
            self->recordWindowCount(int(r.items.size()), live[i], r.isPartial);
            anyWindows = anyWindows || !r.items.empty();
        }
    }
    if (selection) publishIfChanged(self->windows, selectedFirst(self->windows.get(), *selection));
    if (anyWindows && selection) {
        self->refreshShareableContent();
        std::vector<WindowShelfItem> list;
        for (const auto& w : self->windows.get())
            if (self->sampleLiveBundleIdentifiers.contains(w.bundleIdentifier)) list.push_back(w);
        self->startThumbnailCapture(std::move(list), g, *selection);
    }
}

std::optional<std::string> WindowShelfService::currentWindowID(const std::vector<WindowShelfItem>& list) const {
    const bool sample = isSampleMode();
    if (sample && sampleCurrentWindowID.get())
        for (const auto& w : list)
            if (w.id == *sampleCurrentWindowID.get()) return w.id;
    for (const auto& w : list) {
        if (sample && !sampleLiveBundleIdentifiers.contains(w.bundleIdentifier)) continue;
        if (w.isMain && operations.isActiveProcess && operations.isActiveProcess(w.processIdentifier)) return w.id;
    }
    if (sample && !list.empty()) return list.front().id;
    return std::nullopt;
}

namespace {

struct PracticeSampleWindowRow {
    const char* bundleIdentifier;
    const char* applicationName;
    const char* title;
    IslandPracticeWindowArt::Window art;
};

const std::vector<PracticeSampleWindowRow>& practiceSampleWindowRows() {
    using Art = IslandPracticeWindowArt::Window;
    static const std::vector<PracticeSampleWindowRow> rows {
        { "com.apple.Notes", "Notes", "Weekend Plans", Art::notes(0) },
        { "com.apple.Notes", "Notes", "Groceries", Art::notes(1) },
        { "com.apple.mail", "Mail", "Inbox", Art::mail(0) },
        { "com.apple.mail", "Mail", "Trip Itinerary", Art::mail(1) },
        { "com.apple.iCal", "Calendar", "September", Art::calendar() },
    };
    return rows;
}

std::string practiceSampleWindowID(std::size_t n) { return "practice-window-" + std::to_string(n); }

}  // namespace

const std::vector<WindowShelfItem>& practiceSampleWindows() {
    static const std::vector<WindowShelfItem> windows = [] {
        std::vector<WindowShelfItem> list;
        std::map<std::string, int> seen;
        const auto& rows = practiceSampleWindowRows();
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const int ordinal = seen[rows[n].bundleIdentifier]++;
            list.push_back({ .id = practiceSampleWindowID(n),
                             .bundleIdentifier = rows[n].bundleIdentifier,
                             .applicationName = rows[n].applicationName,
                             .processIdentifier = -1,
                             .ordinal = ordinal,
                             .title = rows[n].title,
                             .accessibilityTitle = rows[n].title,
                             .frame = { 0, 0, IslandPracticeWindowArt::canvasSize.width, IslandPracticeWindowArt::canvasSize.height },
                             .isMinimized = false,
                             .isMain = ordinal == 0 });
        }
        return list;
    }();
    return windows;
}

// Drawings only: each picture is drawn when a card shows it.
const WindowShelfService::Thumbnails& practiceSampleWindowImages() {
    static const WindowShelfService::Thumbnails images = [] {
        WindowShelfService::Thumbnails map;
        const auto& rows = practiceSampleWindowRows();
        for (std::size_t n = 0; n < rows.size(); ++n)
            map.emplace(practiceSampleWindowID(n),
                        WindowShelfThumbnail::drawn(IslandPracticeWindowArt::image(rows[n].art), IslandPracticeWindowArt::canvasSize));
        return map;
    }();
    return images;
}

}

#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Publisher.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"
#include "Tarnwick/WindowShelf/WindowShelfThumbnail.hpp"

namespace tarnwick {

class WindowShelfThumbnailBatch;

// What screen capture offers for thumbnails: every capturable window with its on-screen state.
struct WindowShelfShareableWindow {
    WindowShelfThumbnailWindow window;
    bool hasOwningApplication { true };
    bool isOnScreen { true };
};
using WindowShelfShareableContent = std::vector<WindowShelfShareableWindow>;

// The window shelf's model: one selected application's windows first, then every other regular
// application's, with counts for every application read, thumbnails, a load state, a message and the window
// actions. Lives on the main thread; blocking accessibility work runs on the reading queues.
class WindowShelfService : public ObservableObject {
public:
    using Thumbnails = std::map<std::string, WindowShelfThumbnail>;  // by item id

    // The blocking operations take the awaiting task's token and run off the main thread; the others run on
    // it. Each left empty keeps its default (the accessibility driver, the workspace, screen capture).
    struct Operations {
        std::function<std::vector<WindowShelfRunningApplicationRef>(const std::string& bundleIdentifier)> runningApplications;
        std::function<WindowShelfRaiseResult(const WindowShelfItem&, const WindowShelfReadContext&, const CancellationToken&)> raiseWindow;
        std::function<Task<WindowShelfApplicationActivationResult>(WindowShelfItem)> activateApplication;
        std::function<WindowShelfNewWindowAvailability(const std::string&, std::optional<std::int32_t>, const WindowShelfReadContext&,
                                                       const CancellationToken&)>
            discoverNewWindow;
        std::function<WindowShelfNewWindowResult(const WindowShelfNewWindowCommand&, const WindowShelfReadContext&, const CancellationToken&)>
            performNewWindow;
        std::function<bool(const WindowShelfNewWindowCommand&)> activateNewWindowApplication;
        // The reads and the close the service asks the driver for, and the queries it asks the platform.
        std::function<WindowShelfInventoryResult(const std::string& bundleIdentifier, const WindowShelfReadContext&, const CancellationToken&)>
            inventory;
        std::function<WindowShelfBatchInventoryResult(const std::string& selected, const std::vector<std::string>& including,
                                                      const WindowShelfReadContext&, const CancellationToken&)>
            batchInventory;
        std::function<WindowShelfCloseResult(const WindowShelfItem&, const WindowShelfReadContext&, const CancellationToken&)> closeWindow;
        std::function<bool()> isTrusted;
        std::function<bool()> isScreenCaptureAllowed;
        // The capturable windows; none when they cannot be read.
        std::function<Task<std::optional<WindowShelfShareableContent>>()> shareableContent;
        // One picture of a window at that size, without the cursor; none when it has no pixels.
        std::function<Task<std::optional<platform::Bitmap>>(std::uint32_t windowNumber, int width, int height)> captureWindow;
        // Whether an application is the active one, for the current window.
        std::function<bool(std::int32_t processIdentifier)> isActiveProcess;
        // What the blocking reads may know of the workspace, taken on the main thread.
        std::function<WindowShelfReadContext()> readContext;
    };

    // The one channel, made once, that every instance publishes its inventory changes to.
    static const Subject<WindowShelfInventoryChange>& inventoryChanges();

    // Without operations every one keeps its default. Terminations arrive from the workspace unless a
    // publisher is given.
    explicit WindowShelfService(Operations operations = {}, std::optional<Publisher<std::string>> applicationTerminations = std::nullopt);
    ~WindowShelfService() override;

    // 1–12: published.
    Published<std::map<std::string, int>> counts { this, {} };
    Published<std::set<std::string>> partialCountBundleIdentifiers { this, {} };
    Published<std::set<std::string>> unreadableBundleIdentifiers { this, {} };
    Published<std::optional<std::string>> selectedBundleIdentifier { this, std::nullopt };
    Published<std::vector<WindowShelfItem>> windows { this, {} };
    Published<Thumbnails> thumbnails { this, {} };
    Published<WindowShelfLoadState> loadState { this, WindowShelfLoadState::idle };
    Published<std::optional<std::string>> activatingWindowID { this, std::nullopt };
    Published<std::optional<std::string>> closingWindowID { this, std::nullopt };
    Published<WindowShelfNewWindowAvailability> newWindowAvailability { this, WindowShelfNewWindowAvailability::checking() };
    Published<bool> isOpeningNewWindow { this, false };
    Published<std::optional<std::string>> message { this, std::nullopt };
    // 13–16: sample mode.
    Published<std::optional<std::vector<WindowShelfItem>>> sampleWindows { this, std::nullopt };
    Thumbnails sampleThumbnails;
    std::set<std::string> sampleLiveBundleIdentifiers;
    Published<std::optional<std::string>> sampleCurrentWindowID { this, std::nullopt };

    const Uuid synchronizationID { Uuid::random() };
    // Scripted by tests after construction as well.
    Operations operations;

    // Selection and loading.
    void loadWindows(const std::string& bundleIdentifier);
    void clearSelection();
    void handleInventoryChange(const WindowShelfInventoryChange& change);
    void showSampleWindows(std::vector<WindowShelfItem> windows, Thumbnails thumbnails, std::set<std::string> liveBundleIdentifiers);
    void clearSampleWindows();
    std::optional<std::string> currentWindowID(const std::vector<WindowShelfItem>& list) const;
    void requestAccessibility(const std::string& bundleIdentifier);
    void enterNeedsAccessibility();
    void handleApplicationTermination(const std::string& bundleIdentifier);
    // A window of a sample application that is not live.
    bool isSampleWindow(const WindowShelfItem& item) const;

    // Counts.
    std::optional<int> windowCount(const std::string& bundleIdentifier) const;
    void refreshWindowCount(const std::string& bundleIdentifier, bool force);
    void recordWindowCount(int count, const std::string& bundleIdentifier, bool isPartial);
    bool isShowingUnreadableAppsMessage() const;

    // Actions.
    bool isActionInFlight() const;
    void activate(const WindowShelfItem& item, std::function<void(bool)> completion);
    void close(const WindowShelfItem& item);
    void quitApplication(const std::string& bundleIdentifier);
    bool canQuitApplication(const std::string& bundleIdentifier) const;
    std::optional<WindowShelfAppOpenAction> appOpenAction(const std::string& bundleIdentifier) const;

    // New Window.
    bool canOpenNewWindow(const std::string& bundleIdentifier) const;
    void openNewWindow(const std::string& bundleIdentifier);

    // The last change this instance applied, for tests of the channel.
    const std::optional<WindowShelfInventoryChange>& lastAppliedChange() const { return m_lastApplied; }
    // The reading queues: loads and actions, and background reads.
    static SerialQueue& userInitiatedQueue();
    static SerialQueue& utilityQueue();

private:
    friend class WindowShelfThumbnailBatch;
    struct Handle {
        Task<> task;
        void cancel() {
            task.cancel();
            task = {};
        }
        bool exists() const { return !task.isEmpty(); }
    };

    void installDefaults();
    std::weak_ptr<WindowShelfService> weakSelf() const { return m_self; }
    bool isSampleMode() const { return sampleWindows.get().has_value(); }
    bool isTrusted() const;
    WindowShelfReadContext readContext() const { return operations.readContext ? operations.readContext() : WindowShelfReadContext {}; }
    bool isScreenCaptureAllowed() const;
    bool selectionIs(int generation, const std::optional<std::string>& bundleIdentifier) const;
    template <class T, class V> static void publishIfChanged(Published<T>& p, V&& value) {
        if (!(p.get() == value)) p = std::forward<V>(value);
    }
    void setMessage(std::optional<std::string> text) { publishIfChanged(message, std::move(text)); }

    // Selection.
    void cancelActivation();
    void beginSelection(const std::string& bundleIdentifier, bool isTrusted);
    static Task<> loadTaskBody(std::weak_ptr<WindowShelfService> weak, std::string bundleIdentifier, int generation);
    void applyLoadedInventory(const WindowShelfBatchInventoryResult& result, bool reconciling, int generation,
                              const std::string& bundleIdentifier);
    void startInventoryRefresh(const std::string& bundleIdentifier, int generation);
    static Task<> refreshLoop(std::weak_ptr<WindowShelfService> weak, std::string bundleIdentifier, int generation);
    static Task<> permissionPoll(std::weak_ptr<WindowShelfService> weak, std::string bundleIdentifier, int generation);
    void selectSampleApplication(const std::string& bundleIdentifier);
    void loadLiveSampleWindows();
    static Task<> liveSampleLoad(std::weak_ptr<WindowShelfService> weak, std::vector<std::string> live, int generation);
    void cancelSelectionWork();

    // Counts.
    void applyBatchCounts(const WindowShelfBatchInventoryResult& result, bool reconciling);
    void forgetCountRead(const std::string& bundleIdentifier);
    static Task<> countRead(std::weak_ptr<WindowShelfService> weak, std::string bundleIdentifier, int generation);
    void terminationCountBookkeeping(const std::string& bundleIdentifier);

    // Actions.
    static Task<> raiseTask(std::weak_ptr<WindowShelfService> weak, WindowShelfItem item, std::function<void(bool)> completion,
                            Uuid request, int generation, std::optional<std::string> selection);
    static Task<> closeTaskBody(std::weak_ptr<WindowShelfService> weak, WindowShelfItem item, int generation,
                                std::optional<std::string> selection);
    static Task<> activationRefresh(std::weak_ptr<WindowShelfService> weak, std::string bundleIdentifier, bool broadcast,
                                    int generation, std::optional<std::string> selection);
    void scheduleActivationRefresh(const std::string& bundleIdentifier, bool broadcast);
    void applyInventory(const std::vector<WindowShelfItem>& list, const std::string& bundleIdentifier, bool isPartial);
    void verifyClose(const WindowShelfInventoryResult& result, const WindowShelfItem& item);
    void clearClosingWindowID(const std::string& id);
    void closeSampleWindow(const WindowShelfItem& item);
    void refreshThumbnails(const std::string& bundleIdentifier);
    std::vector<WindowShelfRunningApplicationRef> runningInstances(const std::string& bundleIdentifier) const;
    std::vector<WindowShelfRunningApplicationRef> quittableInstances(const std::string& bundleIdentifier) const;
    void broadcast(const std::string& bundleIdentifier, WindowShelfInventoryChange::Reason reason) const;

    // New Window.
    void resetNewWindowState();
    void refreshNewWindowAvailability();
    static Task<> availabilityCheck(std::weak_ptr<WindowShelfService> weak, std::string bundleIdentifier,
                                    std::optional<std::int32_t> processIdentifier, int generation);
    static Task<> newWindowRequest(std::weak_ptr<WindowShelfService> weak, WindowShelfNewWindowCommand command, int generation);
    void applyNewWindowResult(WindowShelfNewWindowResult result, const WindowShelfNewWindowCommand& command);

    // Thumbnails.
    void startShareableContentFetch();
    void refreshShareableContent();
    void chooseThumbnails(const std::vector<WindowShelfItem>& before, bool reconciling, int generation,
                          const std::string& bundleIdentifier);
    void startThumbnailCapture(std::vector<WindowShelfItem> list, int generation, const std::string& bundleIdentifier);
    void receiveThumbnails(const Thumbnails& images, int generation, const std::string& bundleIdentifier);
    static Task<> thumbnailTaskBody(std::weak_ptr<WindowShelfService> weak, std::shared_ptr<WindowShelfThumbnailBatch> batch,
                                    int generation, std::string bundleIdentifier, std::vector<WindowShelfItem> list);
    void cancelThumbnailWork();
    void filterThumbnails(const std::set<std::string>& ids);

    // 17–36: the stored state of the running work.
    std::set<std::string> m_countRequestsInFlight;
    std::map<std::string, Handle> m_countTasks;
    std::map<std::string, double> m_lastCountRequest;  // uptime
    std::map<std::string, int> m_countGenerations;
    int m_selectionGeneration { 0 };
    int m_inventoryRevision { 0 };
    Handle m_loadTask;
    Handle m_inventoryRefreshTask;
    Handle m_thumbnailTask;
    std::shared_ptr<WindowShelfThumbnailBatch> m_thumbnailBatch;
    std::optional<WindowShelfShareableContent> m_shareableContent;
    Handle m_shareableContentTask;
    Handle m_closeTask;
    Handle m_newWindowAvailabilityTask;
    Handle m_newWindowTask;
    Handle m_activationTask;
    std::optional<Uuid> m_activationRequestID;
    Handle m_activationRefreshTask;
    std::map<std::string, double> m_thumbnailAttemptedAt;  // uptime
    Handle m_permissionPollTask;
    Cancellable m_applicationTerminationSubscription;

    std::optional<WindowShelfInventoryChange> m_lastApplied;
    std::shared_ptr<WindowShelfService> m_selfHolder;  // only to hand out weak references
    std::weak_ptr<WindowShelfService> m_self;
};

// Gathers one thumbnail task's images: the first is published at once, later ones together 0.05 s later.
class WindowShelfThumbnailBatch {
public:
    explicit WindowShelfThumbnailBatch(std::function<void(const WindowShelfService::Thumbnails&)> publish)
        : m_publish(std::move(publish)) {}
    void add(const platform::Bitmap& image, const std::string& id);
    void flush();
    void cancel();
    bool isCancelled() const { return m_isCancelled; }

private:
    std::function<void(const WindowShelfService::Thumbnails&)> m_publish;
    WindowShelfService::Thumbnails m_pending;
    bool m_hasPublished { false };
    bool m_isCancelled { false };
    Task<> m_flushTask;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// The process-wide cache of the last pictures of visible windows, by window number, at most 48.
class WindowShelfThumbnailCache {
public:
    static WindowShelfThumbnailCache& shared();
    void store(std::uint32_t windowNumber, const platform::Bitmap& image);
    std::optional<platform::Bitmap> image(std::uint32_t windowNumber) const;
    std::size_t size() const { return m_images.size(); }
    void removeAll();

private:
    std::map<std::uint32_t, platform::Bitmap> m_images;
    std::vector<std::uint32_t> m_order;
};

// The platform's capturable windows and one window's picture, the defaults of the service's operations.
Task<std::optional<WindowShelfShareableContent>> windowShelfShareableContent();
Task<std::optional<platform::Bitmap>> windowShelfCaptureWindow(std::uint32_t windowNumber, int width, int height);

// The capture height for a window of that size: 560 pixels wide, 120 to 420 high.
int windowShelfThumbnailHeight(const Size& frame);

// The five sample windows a practice shows (Notes, Mail and Calendar; each app's first is its main window), and
// their pictures by window id, drawn each time they are shown.
const std::vector<WindowShelfItem>& practiceSampleWindows();
const WindowShelfService::Thumbnails& practiceSampleWindowImages();

}

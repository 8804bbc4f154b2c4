#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Publisher.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

// One window of an application, as the window shelf lists it.
struct WindowShelfItem {
    std::uint32_t windowID { 0 };
    std::string bundleIdentifier;
    std::string title;
    bool operator==(const WindowShelfItem&) const = default;
};

// A change of one service's window inventory, sent to the others.
struct WindowShelfInventoryChange {
    enum class Reason { structure, activation };
    Uuid sourceID;
    std::string bundleIdentifier;
    Reason reason { Reason::structure };
    bool operator==(const WindowShelfInventoryChange&) const = default;
};

// The window inventory of one island panel; each root view owns one. With nothing loaded it holds no
// windows.
class WindowShelfService : public ObservableObject {
public:
    using Thumbnails = std::map<std::uint32_t, platform::Bitmap>;

    // The one channel, made once, that every instance publishes its inventory changes to.
    static const Subject<WindowShelfInventoryChange>& inventoryChanges();

    const Uuid synchronizationID { Uuid::random() };
    Published<std::optional<std::string>> selectedBundleIdentifier { this, std::nullopt };
    // Set while a practice's sample windows are installed (sample mode).
    Published<std::optional<std::vector<WindowShelfItem>>> sampleWindows { this, std::nullopt };
    std::set<std::string> sampleLiveBundleIdentifiers;
    Thumbnails sampleThumbnails;

    // Where the windows come from, for tests to script. Without one the service lists the window server's
    // windows of the application's running instances and brings a window forward by activating its
    // application; no platform interface closes another application's window, so closing one fails and the
    // list is read again.
    struct WindowSource {
        std::function<std::vector<WindowShelfItem>(const std::string& bundleIdentifier)> windows;
        // Answers through the completion; a source may answer later, on the main queue.
        std::function<void(const WindowShelfItem&, std::function<void(bool)>)> activate;
        std::function<bool(const WindowShelfItem&)> close;
        std::function<void(const std::string& bundleIdentifier)> requestAccessibility;
    };
    WindowSource source;

    // The selected application's windows; none until one is loaded.
    Published<std::vector<WindowShelfItem>> windows { this, {} };
    // A window being brought forward or closed.
    Published<bool> isActionInFlight { this, false };
    // The sample window a practice last brought forward.
    Published<std::optional<std::uint32_t>> currentSampleWindowID { this, std::nullopt };

    // Selects an application and (re)loads its windows.
    void loadWindows(const std::string& bundleIdentifier);
    // Ends the selection: the windows and thumbnails are dropped.
    void clearSelection();
    // Brings a window forward and tells `completion` whether it came. In sample mode a sample window is only
    // marked current; while another action is in flight nothing happens and `completion` is not called.
    void activate(const WindowShelfItem& item, std::function<void(bool)> completion);
    // Closes a window: removed at once, the list reloaded when closing fails; in sample mode a sample window
    // is only removed.
    void close(const WindowShelfItem& item);
    // Asks for the accessibility permission for the selected application (in sample mode a live one only).
    void requestAccessibility(const std::string& bundleIdentifier);
    // A window of a sample application that is not live.
    bool isSampleWindow(const WindowShelfItem& item) const;
    // Applies another instance's change; its own changes and any change in sample mode are ignored.
    void handleInventoryChange(const WindowShelfInventoryChange& change);
    void showSampleWindows(std::vector<WindowShelfItem> windows, Thumbnails thumbnails, std::set<std::string> liveBundleIdentifiers);
    void clearSampleWindows();

    // The last change this instance applied, for tests of the channel.
    const std::optional<WindowShelfInventoryChange>& lastAppliedChange() const { return m_lastApplied; }

    // The selected application, while no action is in flight and an instance of it runs.
    bool canQuitApplication(const std::string& bundleIdentifier) const;
    // Asks every running instance to quit; nothing while it cannot quit.
    void quitApplication(const std::string& bundleIdentifier);

    // Window counts per application for the app cells' badges; a partial count is a lower bound.
    Published<std::map<std::string, int>> counts { this, {} };
    Published<std::set<std::string>> partialCountBundleIdentifiers { this, {} };
    // Counts the application's windows again; a count that did not change is not published.
    void refreshWindowCount(const std::string& bundleIdentifier, bool force);

private:
    std::optional<WindowShelfInventoryChange> m_lastApplied;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// The drawn sample windows a practice shows, and their images; none until the window shelf draws them.
const std::vector<WindowShelfItem>& practiceSampleWindows();
const WindowShelfService::Thumbnails& practiceSampleWindowImages();

}

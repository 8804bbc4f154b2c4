#pragma once
#include <cstdint>
#include <map>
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

    // Selects an application and (re)loads its windows.
    void loadWindows(const std::string& bundleIdentifier);
    // Applies another instance's change; its own changes and any change in sample mode are ignored.
    void handleInventoryChange(const WindowShelfInventoryChange& change);
    void showSampleWindows(std::vector<WindowShelfItem> windows, Thumbnails thumbnails, std::set<std::string> liveBundleIdentifiers);
    void clearSampleWindows();

    // The last change this instance applied, for tests of the channel.
    const std::optional<WindowShelfInventoryChange>& lastAppliedChange() const { return m_lastApplied; }

private:
    std::optional<WindowShelfInventoryChange> m_lastApplied;
};

// The drawn sample windows a practice shows, and their images; none until the window shelf draws them.
const std::vector<WindowShelfItem>& practiceSampleWindows();
const WindowShelfService::Thumbnails& practiceSampleWindowImages();

}

#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

const Subject<WindowShelfInventoryChange>& WindowShelfService::inventoryChanges() {
    static const auto* subject = new Subject<WindowShelfInventoryChange>;
    return *subject;
}

void WindowShelfService::loadWindows(const std::string& bundleIdentifier) { selectedBundleIdentifier = bundleIdentifier; }

void WindowShelfService::handleInventoryChange(const WindowShelfInventoryChange& change) {
    if (change.sourceID == synchronizationID || sampleWindows.get()) return;
    m_lastApplied = change;
    if (selectedBundleIdentifier.get() == change.bundleIdentifier) loadWindows(change.bundleIdentifier);
}

void WindowShelfService::showSampleWindows(std::vector<WindowShelfItem> windows, Thumbnails thumbnails,
                                           std::set<std::string> liveBundleIdentifiers) {
    sampleLiveBundleIdentifiers = std::move(liveBundleIdentifiers);
    sampleThumbnails = std::move(thumbnails);
    sampleWindows = std::move(windows);
}

void WindowShelfService::clearSampleWindows() {
    if (!sampleWindows.get() && sampleLiveBundleIdentifiers.empty()) return;
    sampleLiveBundleIdentifiers.clear();
    sampleThumbnails.clear();
    sampleWindows = std::nullopt;
}

const std::vector<WindowShelfItem>& practiceSampleWindows() {
    static const std::vector<WindowShelfItem> none;
    return none;
}

const WindowShelfService::Thumbnails& practiceSampleWindowImages() {
    static const WindowShelfService::Thumbnails none;
    return none;
}

}

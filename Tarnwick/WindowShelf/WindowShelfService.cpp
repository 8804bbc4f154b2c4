#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

#include <algorithm>
#include <memory>

#include "Foundation/Logger.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {

// The window server's normal windows of every running instance of the application, front to back.
std::vector<WindowShelfItem> platformWindows(const std::string& bundleIdentifier) {
    if (!platform::Services::isInstalled()) return {};
    const auto& services = platform::Services::current();
    if (!services.workspace || !services.panels) return {};
    std::set<std::int32_t> owners;
    for (const auto& app : services.workspace->runningApplications(bundleIdentifier))
        if (app && !app->isTerminated()) owners.insert(app->processIdentifier());
    std::vector<WindowShelfItem> listed;
    if (owners.empty()) return listed;
    for (const auto& w : services.panels->windowList())
        if (owners.contains(w.ownerPID) && w.layer == 0 && w.isOnscreen)
            listed.push_back({ std::uint32_t(w.windowNumber), bundleIdentifier, w.name });
    return listed;
}

// Brings the window's application forward: the platform raises applications, not single windows.
bool activateOwner(const WindowShelfItem& item) {
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return false;
    for (const auto& app : platform::Services::current().workspace->runningApplications(item.bundleIdentifier))
        if (app && app->activate()) return true;
    return false;
}

}

const Subject<WindowShelfInventoryChange>& WindowShelfService::inventoryChanges() {
    static const auto* subject = new Subject<WindowShelfInventoryChange>;
    return *subject;
}

void WindowShelfService::loadWindows(const std::string& bundleIdentifier) {
    selectedBundleIdentifier = bundleIdentifier;
    if (const auto& samples = sampleWindows.get(); samples && !sampleLiveBundleIdentifiers.contains(bundleIdentifier)) {
        std::vector<WindowShelfItem> listed;
        for (const auto& w : *samples)
            if (w.bundleIdentifier == bundleIdentifier) listed.push_back(w);
        windows = std::move(listed);
        return;
    }
    windows = source.windows ? source.windows(bundleIdentifier) : platformWindows(bundleIdentifier);
}

void WindowShelfService::refreshWindowCount(const std::string& bundleIdentifier, bool force) {
    const int count = int((source.windows ? source.windows(bundleIdentifier) : platformWindows(bundleIdentifier)).size());
    const auto known = counts->find(bundleIdentifier);
    if (!force && known != counts->end() && known->second == count) return;
    auto next = counts.get();
    next[bundleIdentifier] = count;
    counts = std::move(next);
}

void WindowShelfService::clearSelection() {
    if (selectedBundleIdentifier.get()) selectedBundleIdentifier = std::nullopt;
    if (!windows->empty()) windows = std::vector<WindowShelfItem> {};
    if (isActionInFlight.get()) isActionInFlight = false;
}

bool WindowShelfService::isSampleWindow(const WindowShelfItem& item) const {
    return sampleWindows.get() && !sampleLiveBundleIdentifiers.contains(item.bundleIdentifier);
}

void WindowShelfService::activate(const WindowShelfItem& item, std::function<void(bool)> completion) {
    if (isActionInFlight.get()) return;
    if (isSampleWindow(item)) {
        currentSampleWindowID = item.windowID;
        if (completion) completion(true);
        return;
    }
    if (!source.activate) {
        if (completion) completion(activateOwner(item));
        return;
    }
    isActionInFlight = true;
    // The source may answer after this service is gone.
    std::weak_ptr<bool> alive = m_alive;
    source.activate(item, [this, alive, completion = std::move(completion)](bool ok) {
        if (alive.expired()) return;
        isActionInFlight = false;
        if (completion) completion(ok);
    });
}

void WindowShelfService::close(const WindowShelfItem& item) {
    if (isActionInFlight.get()) return;
    auto listed = windows.get();
    std::erase(listed, item);
    windows = std::move(listed);
    if (isSampleWindow(item)) {
        if (auto samples = sampleWindows.get()) {
            std::erase(*samples, item);
            sampleWindows = std::move(samples);
        }
        return;
    }
    const bool closed = source.close && source.close(item);
    if (!closed && selectedBundleIdentifier.get()) loadWindows(*selectedBundleIdentifier.get());
}

void WindowShelfService::requestAccessibility(const std::string& bundleIdentifier) {
    if (selectedBundleIdentifier.get() != bundleIdentifier) return;
    if (sampleWindows.get() && !sampleLiveBundleIdentifiers.contains(bundleIdentifier)) return;
    if (source.requestAccessibility) source.requestAccessibility(bundleIdentifier);
}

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

namespace {

std::vector<platform::RunningApplicationRef> runningInstances(const std::string& bundleIdentifier) {
    std::vector<platform::RunningApplicationRef> running;
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return running;
    for (const auto& app : platform::Services::current().workspace->runningApplications(bundleIdentifier))
        if (app && !app->isTerminated()) running.push_back(app);
    return running;
}

}

bool WindowShelfService::canQuitApplication(const std::string& bundleIdentifier) const {
    return selectedBundleIdentifier.get() == bundleIdentifier && !isActionInFlight.get() && !runningInstances(bundleIdentifier).empty();
}

void WindowShelfService::quitApplication(const std::string& bundleIdentifier) {
    if (!canQuitApplication(bundleIdentifier)) return;
    bool asked = false;
    for (const auto& app : runningInstances(bundleIdentifier)) asked = app->terminate() || asked;
    static const Logger log("com.tarnwick.island", "windowshelf");
    if (!asked) log.error("could not quit {}", publicValue(bundleIdentifier));
}

}

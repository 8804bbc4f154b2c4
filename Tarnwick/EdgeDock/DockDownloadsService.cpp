/*
 * Keeps a published list of recent downloads in step with a folder. Once the service is both
 * active and connected, it sets up a folder watch, and each event leads through refresh to a
 * background listing whose result applyListing publishes on return. While a listed entry is still
 * downloading, a repeating timer asks for further listings. The watch, the running listing and the
 * timer share one lifetime: stop ends them together and raises a generation number, so that a late
 * result is ignored. Callbacks reach the service through a weak handle and do nothing once it is
 * gone.
 */
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/LinuxFolderWatch.hpp"

namespace tarnwick {

namespace {

// Lower case and without the dot, the form downloadExtensionLowered returns.
constexpr std::array<std::string_view, 3> inProgressExtensions { "crdownload", "download", "part" };

// "Film.CRDOWNLOAD" gives "crdownload", and a name without an extension gives an empty string. The
// cast to unsigned char is needed because tolower is undefined for negative char values, which
// UTF-8 bytes can be.
std::string downloadExtensionLowered(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The nanoseconds are kept so that files written within the same second can still be ordered
// newest first.
Date downloadModificationDate(const struct stat& st) {
    return Date::fromTimeIntervalSince1970(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
}

// The entries of a folder that are not hidden, by name; none when the folder cannot be read.
std::optional<std::vector<std::string>> downloadFolderEntryNames(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    // The dot test also drops "." and "..". An empty folder therefore gives an empty vector, which
    // callers treat as a success, unlike nullopt.
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// A package a browser fills while downloading: its entries but "Info.plist", summed.
std::optional<std::int64_t> downloadPackageBytes(const std::filesystem::path& package) {
    const auto names = downloadFolderEntryNames(package);
    if (!names) return std::nullopt;
    std::int64_t bytes = 0;
    for (const auto& name : *names) {
        if (name == "Info.plist") continue;
        struct stat st {};
        // Only regular files directly inside count; subfolders, links and entries that vanish
        // before the lstat add nothing.
        if (::lstat((package / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += std::int64_t(st.st_size);
    }
    return bytes;
}

}

DockDownloadsService::DockDownloadsService(UserDefaults& defaults, std::optional<std::filesystem::path> folder,
                                           std::optional<bool> connected, std::shared_ptr<platform::FolderWatch> watcher)
    : m_defaults(defaults), m_folder(std::move(folder)),
      m_watcher(watcher ? std::move(watcher) : std::make_shared<platform::LinuxFolderWatch>()) {
    // A value passed in wins over the stored one and is not written back; only connect stores
    // consent.
    isConnected = connected ? *connected : defaults.boolForKey(connectedKey);
}

DockDownloadsService::~DockDownloadsService() { stop(); }

const std::filesystem::path& DockDownloadsService::folder() {
    if (!m_folder) m_folder = Paths::downloads();
    return *m_folder;
}

void DockDownloadsService::setActive(bool active) {
    // Repeated calls with the same value must not restart the watch or discard a running listing.
    if (active == m_active) return;
    m_active = active;
    if (m_active && isConnected.get()) startWatching();
    else stop();
}

void DockDownloadsService::connect() {
    isConnected = true;
    m_defaults.set(connectedKey, true);
    if (m_active) startWatching();
}

void DockDownloadsService::retry() {
    if (!m_active || !isConnected.get()) return;
    // An existing watch means only the listing needs repeating; without one, the watch itself
    // could not be made earlier and is tried again.
    if (m_watch) refresh();
    else startWatching();
}

std::optional<DockDownload> DockDownloadsService::featuredDownload() const {
    const auto& list = items.get();
    const auto inProgress = std::find_if(list.begin(), list.end(), [](const DockDownload& d) { return d.isInProgress; });
    if (inProgress != list.end()) return *inProgress;
    if (list.empty()) return std::nullopt;
    return list.front();
}

void DockDownloadsService::startWatching() {
    // Both setActive and connect can lead here, so a second call keeps the watch already in place.
    if (m_watch) return;
    // Every event of the folder or of its entries asks for a listing; the watch stays on the folder it
    // was made for even when that folder moves away.
    auto watch = m_watcher->watch(folder(), [weak = std::weak_ptr(m_self)](unsigned) {
        if (const auto self = weak.lock()) (*self)->refresh();
    });
    if (!watch) {
        error = std::string(unavailableText);
        return;
    }
    m_watch = std::move(watch);
    // Listing after the watch exists leaves no gap: a change made during this first listing raises
    // an event and queues another.
    refresh();
}

void DockDownloadsService::stop() {
    // The items stay published after a stop; this flag marks them as possibly out of date until
    // the next successful listing.
    if (isCurrent.get()) isCurrent = false;
    if (m_watch) {
        m_watch->cancel();
        m_watch.reset();
    }
    if (m_refreshTask) {
        m_refreshTask->cancel();
        m_refreshTask.reset();
    }
    // A listing started under generation 4 finds 5 when it resumes and drops its result, even if
    // the service has been activated again by then.
    ++m_generation;
    m_refreshPending = false;
    m_progressTask.reset();
}

void DockDownloadsService::refresh() {
    if (!m_active || !isConnected.get()) return;
    if (m_refreshTask) {
        // One listing runs at a time. The running one may have read the folder before this change,
        // so another must follow, but ten events in the meantime still cause just one more.
        m_refreshPending = true;
        return;
    }
    m_refreshTask = runListing(m_self, lister, folder(), m_generation);
}

Task<> DockDownloadsService::runListing(std::weak_ptr<DockDownloadsService*> weak, Lister lister,
                                        std::filesystem::path folder, std::uint64_t generation) {
    // The lister and folder are copied, and the service is looked up only after the wait, so it
    // may be destroyed while the listing runs.
    auto listing = background([lister, folder] { return lister(folder); });
    Listing result = co_await listing;
    const auto self = weak.lock();
    // A stop in the meantime drops the result.
    if (!self || currentTaskIsCancelled() || (*self)->m_generation != generation) co_return;
    (*self)->applyListing(std::move(result));
}

void DockDownloadsService::applyListing(Listing listing) {
    // Cleared first, since the refresh at the end would otherwise see a listing still running and
    // only set the pending flag again.
    m_refreshTask.reset();
    if (!listing) {
        if (!items->empty()) items = std::vector<DockDownload> {};
        error = std::string(listingFailedText);
        m_progressTask.reset();
    } else {
        if (error->has_value()) error = std::nullopt;
        // Worked out before the list is moved into items below.
        const bool anyInProgress = std::any_of(listing->begin(), listing->end(),
                                               [](const DockDownload& d) { return d.isInProgress; });
        if (*listing != items.get()) items = std::move(*listing);
        if (!isCurrent.get()) isCurrent = true;
        updateProgressPolling(anyInProgress);
    }
    if (std::exchange(m_refreshPending, false)) refresh();
}

void DockDownloadsService::updateProgressPolling(bool anyInProgress) {
    if (!anyInProgress) {
        m_progressTask.reset();
        return;
    }
    // A timer already running is left alone, so a listing caused by a folder event does not push
    // the next tick back.
    if (m_progressTask) return;
    m_progressTask = MainQueue::shared().after(progressInterval, [weak = std::weak_ptr(m_self)] {
        const auto self = weak.lock();
        if (!self) return;
        DockDownloadsService& service = **self;
        service.m_progressTask->detach();
        // The timer fires once. It must be empty before the new listing is applied, or
        // updateProgressPolling would take it as still running and polling would end after one
        // tick.
        service.m_progressTask.reset();
        service.refresh();
    });
}

DockDownloadsService::Listing DockDownloadsService::listDownloads(const std::filesystem::path& folder) {
    const auto names = downloadFolderEntryNames(folder);
    if (!names) return std::nullopt;
    std::vector<DockDownload> downloads;
    for (const auto& name : *names)
        if (auto download = makeDownload(folder / name)) downloads.push_back(std::move(*download));
    std::stable_sort(downloads.begin(), downloads.end(), [](const DockDownload& a, const DockDownload& b) {
        if (a.isInProgress != b.isInProgress) return a.isInProgress;
        return a.modified > b.modified;
    });
    // Cutting after the sort keeps unfinished downloads ahead of finished ones: with 2 unfinished
    // and 13 finished, the 3 oldest finished ones go.
    if (downloads.size() > itemLimit) downloads.resize(itemLimit);
    return downloads;
}

std::optional<DockDownload> DockDownloadsService::makeDownload(const std::filesystem::path& entry) {
    struct stat st {};
    // A link is not followed: it is shown only under an in-progress name, as itself.
    if (::lstat(entry.c_str(), &st) != 0) return std::nullopt;
    const std::string ext = downloadExtensionLowered(entry);
    const bool inProgress = std::find(inProgressExtensions.begin(), inProgressExtensions.end(), ext) != inProgressExtensions.end();
    // A plain folder "Photos" is left out, while a folder "Film.download" is kept as a package.
    if (!S_ISREG(st.st_mode) && !inProgress) return std::nullopt;
    DockDownload download;
    download.url = entry;
    download.isInProgress = inProgress;
    download.bytes = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
    // The package's summed contents replace the 0 set above; if it cannot be read, the 0 stays.
    if (ext == "download" && S_ISDIR(st.st_mode))
        if (const auto bytes = downloadPackageBytes(entry)) download.bytes = *bytes;
    // Only the last extension is removed, so "Beach.png.crdownload" is shown as "Beach.png".
    download.name = inProgress ? entry.stem().string() : entry.filename().string();
    download.modified = downloadModificationDate(st);
    return download;
}

}

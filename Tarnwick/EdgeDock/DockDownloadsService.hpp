#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Platform/FolderWatch.hpp"

namespace tarnwick {

class UserDefaults;

// One entry of the Downloads folder as the downloads widget shows it; identified by its path.
struct DockDownload {
    std::filesystem::path url;
    std::string name;
    std::int64_t bytes { 0 };
    Date modified { Date::distantPast() };
    bool isInProgress { false };
    bool operator==(const DockDownload&) const = default;
};

// The one watcher of the Downloads folder, shared by every edge dock: the newest entries, listed off the
// main thread after every change of the folder while the manager keeps it active and the user allowed it.
// Main thread only.
class DockDownloadsService : public ObservableObject {
public:
    static constexpr const char* connectedKey = "tarnwick.edgeAppDock.downloadsConnected.v1";
    static constexpr std::size_t itemLimit = 12;
    static constexpr double progressInterval = 2;
    static constexpr const char* unavailableText = "Downloads folder unavailable. Check that the folder exists and that you may open it.";
    static constexpr const char* listingFailedText = "Allow access to the Downloads folder, then try again.";

    using Listing = std::optional<std::vector<DockDownload>>;
    using Lister = std::function<Listing(const std::filesystem::path&)>;

    // Without a folder, the user's download folder; without `isConnected`, the stored consent; without a
    // watcher, inotify.
    explicit DockDownloadsService(UserDefaults& defaults, std::optional<std::filesystem::path> folder = std::nullopt,
                                  std::optional<bool> isConnected = std::nullopt,
                                  std::shared_ptr<platform::FolderWatch> watcher = nullptr);
    ~DockDownloadsService() override;
    DockDownloadsService(const DockDownloadsService&) = delete;
    DockDownloadsService& operator=(const DockDownloadsService&) = delete;

    Published<std::vector<DockDownload>> items { this, {} };
    Published<std::optional<std::string>> error { this, std::nullopt };
    Published<bool> isConnected { this, false };
    Published<bool> isCurrent { this, false };

    // The folder given, else the user's download folder, read when first needed.
    const std::filesystem::path& folder();
    bool isActive() const { return m_active; }
    bool isWatching() const { return m_watch != nullptr; }
    bool isListing() const { return m_refreshTask.has_value(); }
    bool isPolling() const { return m_progressTask.has_value(); }

    void setActive(bool active);
    void connect();
    void retry();
    void refresh();
    // The first download in progress, else the newest entry.
    std::optional<DockDownload> featuredDownload() const;

    // The folder's newest entries, in progress first; none when the folder cannot be listed.
    static Listing listDownloads(const std::filesystem::path& folder);
    // One entry of the folder, or none when it is not shown.
    static std::optional<DockDownload> makeDownload(const std::filesystem::path& entry);

    // What the listing runs off the main thread; tests put their own in.
    Lister lister { &DockDownloadsService::listDownloads };

private:
    void startWatching();
    void stop();
    void applyListing(Listing listing);
    void updateProgressPolling(bool anyInProgress);
    static Task<> runListing(std::weak_ptr<DockDownloadsService*> weak, Lister lister, std::filesystem::path folder,
                             std::uint64_t generation);

    UserDefaults& m_defaults;
    std::optional<std::filesystem::path> m_folder;
    std::shared_ptr<platform::FolderWatch> m_watcher;
    std::shared_ptr<platform::FolderWatch::Watch> m_watch;
    std::optional<Task<>> m_refreshTask;
    std::optional<WorkItem> m_progressTask;
    bool m_active { false };
    bool m_refreshPending { false };
    std::uint64_t m_generation { 0 };
    std::shared_ptr<DockDownloadsService*> m_self { std::make_shared<DockDownloadsService*>(this) };
};

}

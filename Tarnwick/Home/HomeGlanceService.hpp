#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/EdgeDock/EdgeDockHomeSelection.hpp"
#include "Tarnwick/Home/HomeBridgeProtocol.hpp"

namespace tarnwick {

class RunLoop;
class TcpConnection;
class TcpListener;
class UserDefaults;
namespace platform {
class ProcessList;
class Workspace;
}

// Home accessories and scenes through the Home helper: a loopback listener that the helper finds through the
// rendezvous file, the helper's authenticated connection, its latest snapshot, and the user's commands.
// Main thread only.
class HomeGlanceService : public ObservableObject {
public:
    enum class State { idle, helperMissing, connecting, unresponsive, connected };

    // What the service reaches beyond itself; an unset member is taken from the installed platform services
    // (the main loop, the workspace, the process list, the standard defaults) when it is first needed.
    struct Environment {
        RunLoop* loop { nullptr };
        platform::Workspace* workspace { nullptr };
        platform::ProcessList* processList { nullptr };
        UserDefaults* defaults { nullptr };
        // The folder the application is installed in; else the one the workspace reports for this application.
        std::optional<std::filesystem::path> applicationFolder;
    };

    static constexpr const char* helperBundleIdentifier = "HV.Tarnwick.Home";
    static constexpr const char* favoritesKey = "tarnwick.homeWidgetAccessoryIDs.v1";
    static constexpr double helloTimeoutSeconds = 20;
    static constexpr double quitCloseDelay = 0.3;
    static constexpr std::size_t receiveMaximum = 1'048'576;
    // A connection's first line must end within this; a longer one closes the connection.
    static constexpr std::size_t firstLineLimit = 1'048'576;
    // After the hello, the longest line a connection may send.
    static constexpr std::size_t lineLimit = 16 * 1'048'576;
    static constexpr double targetPause = 0.45;
    static constexpr double brightnessPause = 0.22;
    static constexpr double pendingLifetime = 6;
    static constexpr double minimumTarget = 10;
    static constexpr double maximumTarget = 35;
    static constexpr double assumedTarget = 21;
    static constexpr double confirmationTolerance = 0.05;

    HomeGlanceService();
    explicit HomeGlanceService(Environment environment);
    ~HomeGlanceService() override;
    HomeGlanceService(const HomeGlanceService&) = delete;
    HomeGlanceService& operator=(const HomeGlanceService&) = delete;

    Published<State> state { this, State::idle };
    Published<std::optional<HomeBridgeMessage::Access>> access { this };
    Published<std::optional<HomeSnapshot>> snapshot { this };
    Published<std::optional<std::string>> lastError { this };
    Published<std::vector<std::string>> favoriteIDs { this };
    Published<EdgeDockHomeSelection> dockSelection { this };
    Published<std::map<std::string, double>> pendingTargets { this };
    Published<std::map<std::string, std::int64_t>> pendingBrightness { this };

    // The link, driven by the view model's demand.
    void startHomeBridge();
    void stopHomeBridge();
    bool isBridgeRunning() const { return m_listener != nullptr; }

    // Commands; each is dropped while the link is not authenticated.
    void toggle(const HomeAccessorySnapshot& accessory);
    void setMode(HomeAccessorySnapshot::ClimateMode mode, const HomeAccessorySnapshot& accessory);
    void runScene(const std::string& sceneID);
    // Stepped changes: shown at once, sent once after a pause with the final value.
    void adjustTarget(const HomeAccessorySnapshot& accessory, double step);
    void adjustBrightness(const HomeAccessorySnapshot& accessory, std::int64_t step);
    std::optional<double> displayedTarget(const HomeAccessorySnapshot& accessory) const;
    std::optional<std::int64_t> displayedBrightness(const HomeAccessorySnapshot& accessory) const;
    void toggleFavorite(const std::string& accessoryID);
    // Opens the desktop's privacy settings for Home; nothing where there is none.
    void openHomePrivacySettings();

    // Derived from the snapshot and the favourites on every read.
    std::vector<HomeAccessorySnapshot> widgetAccessories() const;
    std::optional<HomeAccessorySnapshot> featuredThermostat() const;
    int accessoriesOnCount() const;
    EdgeDockHomeTarget resolvedDockItem() const;

    // The helper's side: where the rendezvous file lives, and the widget's retry.
    std::filesystem::path rendezvousFileURL() const;
    // The retry of the widget: with a listener, connecting again with no error and a fresh launch.
    void retry();
    void relaunchHelper();
    // Asks every running helper to end (the application is quitting).
    void terminateHelpers();

    // The installed helper's bundle and executable, relative to their folders.
    static std::filesystem::path bundledHelperPath();    // under the application's folder
    static std::filesystem::path installedHelperPath();  // under Application Support
    static std::filesystem::path helperExecutablePath(); // inside a helper bundle

    // For tests: the current connection's port-side state.
    bool hasConnection() const { return m_connection != nullptr; }
    bool isAuthenticated() const { return m_isAuthenticated; }
    bool hasCandidate() const { return m_candidate != nullptr; }
    std::uint16_t listenerPort() const;
    const std::string& currentToken() const { return m_token; }

private:

    RunLoop& loop() const;
    platform::Workspace* workspace() const;
    platform::ProcessList* processList() const;
    UserDefaults& defaults() const;

    void scheduleHelloTimeout();
    void accept(std::shared_ptr<TcpConnection> connection);
    void listenerFailed(const std::string& description);
    void listenerReady();
    void connectionEnded(const TcpConnection* connection);
    void receiveOn(const std::shared_ptr<TcpConnection>& connection);
    void received(const std::shared_ptr<TcpConnection>& connection, std::string_view bytes);
    void handleCandidateLine(const std::string& line);
    void handle(const HomeBridgeMessage& message);
    void send(const HomeBridgeCommand& command);
    void dropConnection(const TcpConnection* connection);
    void confirmTargets(const HomeSnapshot& snapshot);

    void writeHomeRendezvous(std::uint16_t port);
    std::optional<std::filesystem::path> installHomeHelper();
    void launchHelper(const std::filesystem::path& bundle);
    std::optional<std::filesystem::path> applicationFolder() const;

    // The helper's running instances: by the workspace where it lists them, else by process identifier.
    struct HelperInstance;
    std::vector<HelperInstance> runningHelpers() const;
    static Task<> relaunchTask(std::weak_ptr<HomeGlanceService*> alive, std::vector<HelperInstance> instances);
    static Task<> targetTask(std::weak_ptr<HomeGlanceService*> alive, HomeAccessorySnapshot accessory, double value);
    static Task<> brightnessTask(std::weak_ptr<HomeGlanceService*> alive, HomeAccessorySnapshot accessory,
                                 std::int64_t value);
    void saveFavorites(const std::vector<std::string>& old);
    void saveDockSelection(const EdgeDockHomeSelection& old);

    Environment m_environment;
    std::shared_ptr<TcpListener> m_listener;
    // The authenticated (or, before any hello, the first) connection, and one that waits to prove itself.
    std::shared_ptr<TcpConnection> m_connection;
    std::shared_ptr<TcpConnection> m_candidate;
    bool m_isAuthenticated { false };
    homebridge::LineBuffer m_buffer;
    homebridge::LineBuffer m_candidateBuffer;
    std::string m_token;
    Task<> m_helloTimeout;
    std::map<std::string, Task<>> m_pendingTargetTasks;
    std::map<std::string, Task<>> m_pendingBrightnessTasks;
    std::vector<WorkItem> m_closings;
    std::shared_ptr<HomeGlanceService*> m_alive { std::make_shared<HomeGlanceService*>(this) };
};

}

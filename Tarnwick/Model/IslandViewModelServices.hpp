#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"

namespace tarnwick {

class SystemStatsService;
class WiFiService;
class BluetoothService;
class AccessoryConnectionService;
class WeatherGlanceService;
class CalendarGlanceService;
class ClipboardHistoryService;
class RemindersGlanceService;
class HomeGlanceService;
class TeamsLocalService;
class AudioService;
class BrightnessService;
class NowPlayingService;
class MessagesService;
class NotificationCenterService;
class CallService;
class CameraPreviewService;
class CallWindowMirrorService;
class RunningAppsMonitor;
class IslandPresentation;

// The services the model owns, created in this order and started by none until start and service demand
// ask; with the inputs of service demand and the subscriptions made for the services.
struct IslandViewModelServices : IslandViewModelArea {
    explicit IslandViewModelServices(ObservableObject* model);
    ~IslandViewModelServices();
    IslandViewModelServices(const IslandViewModelServices&) = delete;
    IslandViewModelServices& operator=(const IslandViewModelServices&) = delete;

    const std::unique_ptr<SystemStatsService> systemStats;
    const std::unique_ptr<WiFiService> wifi;
    const std::unique_ptr<BluetoothService> bluetooth;
    const std::unique_ptr<AccessoryConnectionService> accessoryConnections;
    const std::unique_ptr<WeatherGlanceService> weather;
    const std::unique_ptr<CalendarGlanceService> calendarGlance;
    const std::unique_ptr<ClipboardHistoryService> clipboard;
    const std::unique_ptr<RemindersGlanceService> remindersGlance;
    const std::unique_ptr<HomeGlanceService> homeGlance;
    const std::unique_ptr<TeamsLocalService> teamsLocal;
    const std::unique_ptr<AudioService> audio;
    const std::unique_ptr<BrightnessService> brightness;
    const std::unique_ptr<NowPlayingService> media;
    const std::unique_ptr<MessagesService> messages;
    const std::unique_ptr<NotificationCenterService> notificationCenterService;
    const std::unique_ptr<CallService> callService;
    const std::unique_ptr<CameraPreviewService> callCameraPreview;
    const std::unique_ptr<CallWindowMirrorService> callWindowMirror;

    // The island controller's presentations, one per display; unset (no island shown): none.
    std::function<std::vector<std::shared_ptr<IslandPresentation>>()> islandPresentations;
    // What the edge docks show; the edge dock writes these and then asks for service demand.
    std::set<EdgeDockWidget> edgeDockWidgets;
    bool edgeDockIsVisible { false };
    bool edgeDockActivityDetailIsOpen { false };

    std::optional<Cancellable> dormancyCancellable;
    CancellableSet serviceCancellables;
    std::shared_ptr<RunningAppsMonitor> runningAppsMonitor;
    Published<std::set<std::string>> runningBundleIDs { m_model, {} };
};

}

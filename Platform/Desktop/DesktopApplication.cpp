#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/DesktopNotificationRecorder.hpp"
#include "Platform/Desktop/SecretServiceKeychain.hpp"
#include "Platform/LinuxPamAuthentication.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Platform/Desktop/DesktopAccessibility.hpp"
#include "Platform/Desktop/DesktopAudioOutputs.hpp"
#include "Platform/Desktop/DdcMonitors.hpp"
#include "Platform/Desktop/DesktopDisplayBrightness.hpp"
#include "Platform/Desktop/DesktopMediaKeyTap.hpp"
#include "Platform/Desktop/DesktopProcessList.hpp"
#include "Platform/Desktop/DetachedLaunch.hpp"
#include "Platform/FeedSoftwareUpdates.hpp"
#include "Platform/HttpWeatherSource.hpp"
#include "Foundation/UserDefaults.hpp"

#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>

#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "Foundation/SignalSource.hpp"
#include "Platform/Desktop/DesktopCursors.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreenCapture.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/DesktopSounds.hpp"
#include "Platform/Desktop/QtPasses.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/LinuxCalendarStore.hpp"
#include "Platform/LinuxContacts.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Platform/LinuxHostStatistics.hpp"
#include "Platform/LinuxProcessRunner.hpp"
#include "Platform/LinuxRecentApplications.hpp"
#include "Platform/LockScreenSpaces.hpp"
#include "Platform/Desktop/DesktopEntry.hpp"
#include "Platform/UnavailableServices.hpp"
#include "Platform/Desktop/DesktopDragSource.hpp"
#include "Platform/Desktop/DesktopFileOpening.hpp"
#include "Platform/Desktop/DesktopApplicationEntries.hpp"
#include "Platform/Desktop/DesktopHotKeys.hpp"
#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopMenus.hpp"
#include "Platform/Desktop/DesktopPasteboard.hpp"
#include "Platform/Desktop/DesktopRawKeyMonitor.hpp"
#include "Platform/Desktop/FaceVisionOnFirstUse.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/DesktopWiFi.hpp"
#include "Platform/Desktop/DesktopBluetooth.hpp"
#include "Platform/Desktop/DesktopCamera.hpp"
#include "Platform/Desktop/DesktopDisplayWake.hpp"
#include "Platform/Desktop/DesktopTelephony.hpp"
#include "Platform/Desktop/DesktopMobileDevice.hpp"
#include "Platform/Desktop/DesktopOpenPanels.hpp"
#include "Platform/Desktop/DesktopUserNotifications.hpp"
#include "Platform/Desktop/DesktopPreviewPanel.hpp"
#include "Platform/Desktop/UpdateArchiveOnFirstUse.hpp"

// Qt's raster engine hands the pieces of a large blend (and Qt the pieces of a large image's scaling or conversion)
// to its shared pool and waits for them, unless the thread asking is one of the pool's. With the pool held to one
// thread (below) the pieces ran one after another anyway, each costing two threads a hand-off and a wake-up: here
// every thread counts as the pool's, so the pieces run on the thread that asks for them, in turn, at no hand-off.
// Qt calls this only to choose between the two.
bool QThreadPool::contains(const QThread*) const { return true; }

namespace tarnwick::platform::desktop {

Services makeServices(QtRunLoop& loop) {
    // The environment is complete before the first service starts a thread that reads it.
    DesktopCamera::chooseBackend();
    Services s;
    auto screens = std::make_shared<DesktopScreens>();
    auto events = std::make_shared<DesktopEvents>(*screens);
    auto panels = std::make_shared<DesktopPanels>(*screens, *events);
    // The events refer to the screens, the panels to both: each keeps what it refers to.
    s.screens = screens;
    s.events = std::shared_ptr<DesktopEvents>(events.get(), [events, screens](DesktopEvents*) mutable {
        events.reset();
        screens.reset();
    });
    s.panels = std::shared_ptr<DesktopPanels>(panels.get(), [panels, events, screens](DesktopPanels*) mutable {
        panels.reset();
        events.reset();
        screens.reset();
    });
    s.menus = std::shared_ptr<DesktopMenus>(new DesktopMenus(loop, *screens, *events), [screens, events](DesktopMenus* m) { delete m; });
    s.workspace = std::make_shared<DesktopWorkspace>(loop);
    auto processes = std::make_shared<LinuxProcessRunner>(loop);
    s.processes = processes;
    s.appearance = std::make_shared<DesktopAppearance>(processes);
    s.session = std::make_shared<DesktopSession>();
    s.power = std::make_shared<DesktopPower>();
    s.permissions = std::shared_ptr<DesktopPermissions>(new DesktopPermissions(*events), [events](DesktopPermissions* p) { delete p; });
    s.pasteboard = std::make_shared<DesktopPasteboard>();
    s.cursors = std::make_shared<DesktopCursors>();
    s.http = std::make_shared<DesktopHttpClient>();
    s.sounds = std::make_shared<DesktopSounds>();
    s.hostStatistics = std::make_shared<LinuxHostStatistics>();
    s.audioOutputs = std::make_shared<DesktopAudioOutputs>(loop);
    FeedSoftwareUpdates::Setup updates;
    updates.http = s.http;
    updates.menus = s.menus;
    updates.unpack = unpackUpdateOnFirstUse;
    // The new version starts on its own; this one is then asked to quit by the single-instance rule.
    updates.relaunch = [](const std::filesystem::path& executable) {
        DetachedLaunch launch;
        launch.executable = executable;
        (void)launchDetached(launch);
    };
    s.softwareUpdates = std::make_shared<FeedSoftwareUpdates>(std::move(updates));
    s.screenCapture = std::shared_ptr<DesktopScreenCapture>(new DesktopScreenCapture(*screens), [screens](DesktopScreenCapture* c) { delete c; });
    s.hotKeys = std::make_shared<DesktopHotKeys>();
    // Other applications' windows through the window manager.
    s.accessibility = std::make_shared<DesktopAccessibility>();
    s.wifi = std::make_shared<DesktopWiFi>();
    // Weather comes only from the service the user set; without one every request answers that none is
    // configured, and the location is never asked for.
    const auto forecastURL = weatherServiceAddress(UserDefaults::standard(), weatherForecastURLKey);
    const auto placeSearchURL = weatherServiceAddress(UserDefaults::standard(), weatherPlaceSearchURLKey);
    if (forecastURL) s.weather = std::make_shared<HttpWeatherSource>(s.http, *forecastURL);
    else s.weather = std::make_shared<UnconfiguredWeatherSource>(loop);
    s.geocoder = std::make_shared<HttpGeocoder>(s.http, forecastURL ? placeSearchURL : std::nullopt, loop);
    s.location = std::make_shared<DesktopLocation>(forecastURL.has_value());
    s.bluetooth = std::make_shared<DesktopBluetooth>();
    // Voice calls of the modems ModemManager finds; it follows ModemManager only from its first use.
    s.telephony = std::make_shared<DesktopTelephony>();
    // The default video input; nothing is opened before a video call's self-view starts.
    s.camera = std::make_shared<DesktopCamera>();
    s.displayWake = std::make_shared<DesktopDisplayWake>();
    s.mobileDevice = std::make_shared<DesktopMobileDevice>();
    s.openPanels = std::make_shared<DesktopOpenPanels>();
    // The keyring is the Secret Service; the owner's password is checked by PAM.
    s.keychain = std::make_shared<SecretServiceKeychain>();
    s.ownerAuthentication = std::make_shared<LinuxPamAuthentication>(loop);
    // Key presses while a locker holds the keyboard; it reads nothing until enabled.
    s.rawKeys = std::make_shared<DesktopRawKeyMonitor>();
    s.makeFaceVision = []() -> std::shared_ptr<FaceVision> { return FaceVisionOnFirstUse::makeStandard(); };
    {
        // This process's own identifier and name, as the workspace reads them.
        const auto self = s.workspace->currentApplication();
        s.userNotifications = std::make_shared<DesktopUserNotifications>(
            loop, self ? self->bundleIdentifier().value_or("") : "", self ? self->localizedName() : "Tarnwick");
    }
    // Other applications' notifications, recorded off the session bus while the capture service runs.
    NotificationDatabase::installed() = std::make_shared<DesktopNotificationRecorder>();
    s.imageCodec = std::make_shared<DesktopImageCodec>();
    // No application here is scripted: nothing compiles and no target runs.
    s.scriptRunner = std::make_shared<UnavailableScriptRunner>();
    // No sharing picker on this desktop: one shown closes without a choice.
    Sharing::installed() = std::make_shared<UnavailableSharing>(loop);
    FileOpening::installed() = std::make_shared<DesktopFileOpening>(loop, s.workspace);
    DragSource::installed() = std::make_shared<DesktopDragSource>(loop);
    PreviewPanel::installed() = std::make_shared<DesktopPreviewPanel>(s.panels, s.screens, s.imageCodec, s.workspace);
    // The recent-apps seed: the desktop's recently-used list, its programs matched to the installed entries.
    RecentApplications::installed() = std::make_shared<LinuxRecentApplications>(
        loop, LinuxRecentApplications::defaultFile(), [] {
            std::vector<LinuxRecentApplications::Installed> installed;
            const DesktopEntryIndex index;
            for (const auto& entry : index.entries())
                if (auto program = execProgramName(entry); !program.empty()) installed.push_back({ entry.id, entry.path, std::move(program) });
            return installed;
        });
    // No screen locker here lets another program's window above it: the lock-screen space has no functions.
    LockScreenSpaces::installed() = std::make_shared<UnavailableLockScreenSpaces>();
    // The launchpad's applications: the desktop entries of the XDG applications folders.
    ApplicationEntries::installed() = std::make_shared<DesktopApplicationEntries>();
    // Calendars and reminders: the iCalendar collections that sync tools keep on disk.
    s.eventStore = std::make_shared<LinuxCalendarStore>(LinuxCalendarStore::configurationFromDefaults(),
                                                        std::make_shared<LinuxFolderWatch>());
    // Address books: the vCard folders that sync tools keep beside the calendars.
    s.contacts = std::make_shared<LinuxContacts>(LinuxContacts::folderFromDefaults(), std::make_shared<LinuxFolderWatch>());
    // Brightness controls: the built-in panel's backlight and monitors over DDC/CI; the screens it reads go with it.
    s.mediaKeyTap = std::make_shared<DesktopMediaKeyTap>();
    s.processList = std::make_shared<DesktopProcessList>();
    s.thumbnails = std::make_shared<DesktopThumbnails>(s.imageCodec);
    auto* layoutOf = screens.get();
    DesktopDisplayBrightness::Ddc ddc;
    ddc.loop = &loop;
    ddc.monitors = makeLibDdcMonitors();
    ddc.edidOf = [layoutOf](std::uint32_t displayID) {
        const auto& layout = layoutOf->layout();
        for (std::size_t i = 0; i < layout.screens().size() && i < layout.monitors().size(); ++i)
            if (layout.screens()[i].displayID == displayID) return layout.monitors()[i].edid;
        return Bytes {};
    };
    s.displayBrightness = std::shared_ptr<DesktopDisplayBrightness>(
        new DesktopDisplayBrightness(*screens, [layoutOf](const Rect& frame) { return layoutOf->layout().toX(frame).xScreen; },
                                     "/sys/class/backlight", std::move(ddc)),
        [screens](DesktopDisplayBrightness* b) { delete b; });
    return s;
}

void DesktopApplication::fixAllocatorThresholds() {
    // glibc raises its mmap threshold to the size of each large block freed, up to 32 MB: after the first layer
    // image goes, later images and blurs come from the heap, and what they free stays resident while anything
    // above it lives. Fixed thresholds keep each large pixel buffer in a mapping of its own, returned when freed;
    // smaller ones, an animation's transient blurs, stay in the heap and are reused without faulting pages in.
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, largeBlockBytes);
}

DesktopApplication::DesktopApplication(int& argc, char** argv) {
    fixAllocatorThresholds();
    // Qt starts threads of its own: block the stop signals first, so that only the loop's signalfd sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Panels, shapes and the pointer are X11's; Wayland sessions run us through Xwayland.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // A panel's frame is drawn in the turn after it changed rather than 5 ms later: an animation's frame then
    // costs one wake-up of the loop instead of two.
    setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
    // No widgets: the file dialog that stands in when no chooser portal answers is a program of its own.
    m_app = std::make_unique<QGuiApplication>(argc, argv);
    // Qt's shared pool would take work on a thread per core, each kept for 30 s after: one thread, gone soon after
    // the work that used it, where anything still hands it work.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(5000);
    openQtPasses();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_loop = std::make_unique<QtRunLoop>();
    m_shaper = std::make_unique<QtTextShaper>();
    m_services = makeServices(*m_loop);
    m_previous = Services::install(&m_services);
    m_signals = std::make_unique<SignalSource>(*m_loop, std::initializer_list<int> { SIGINT, SIGTERM },
                                               [this](int) { m_loop->stop(); });
}

DesktopApplication::~DesktopApplication() {
    m_signals.reset();
    if (Services::isInstalled() && &Services::current() == &m_services) Services::install(m_previous);
    m_services = {};
    m_shaper.reset();
    m_loop.reset();
    // Queues that outlive us (a store held to the end) answer nothing from Qt from here on.
    closeQtPasses();
    m_app.reset();
}

int DesktopApplication::run() {
    m_loop->run();
    return 0;
}

}

/*
 * Builds a bundle of in-memory platform services on one run loop and keeps it installed as the
 * current Services while the machine lives. makeServices fills the bundle, the constructor
 * installs it and then binds typed references to the same objects, so what a test scripts through
 * a reference is what callers meet through the bundle. Six further services sit in global slots of
 * their own, filled after the bundle and cleared by the destructor. Two of those are reached
 * through accessor methods, which look in the slot at the time of the call.
 */
#include "Platform/Sim/SimMachine.hpp"

#include "Platform/Sim/SimDragSource.hpp"
#include "Platform/Sim/SimFileOpening.hpp"
#include "Platform/Sim/SimLockScreenSpaces.hpp"
#include "Platform/Sim/SimSharing.hpp"
#include "Platform/Sim/SimPreviewPanel.hpp"
#include "Platform/Sim/SimRecentApplications.hpp"

namespace tarnwick::platform::sim {

namespace {

// The first sims are built in order of dependence: panels need screens and workspace, and events
// need panels, workspace and permissions. They are held in locals of their Sim types because the
// bundle's fields are typed as interfaces, and the constructors that take them are given the Sim
// objects themselves.
Services makeServices(RunLoop& loop) {
    Services s;
    auto screens = std::make_shared<SimScreens>(loop);
    auto workspace = std::make_shared<SimWorkspace>(loop);
    auto panels = std::make_shared<SimPanels>(loop, *screens, *workspace);
    auto permissions = std::make_shared<SimPermissions>(loop);
    // Must stay below the three sims it takes by reference; moved above them it would have nothing
    // to refer to.
    s.events = std::make_shared<SimEvents>(loop, *panels, *workspace, *permissions);
    s.screens = screens;
    s.workspace = workspace;
    s.panels = panels;
    s.permissions = permissions;
    s.menus = std::make_shared<SimMenus>(loop);
    s.appearance = std::make_shared<SimAppearance>(loop);
    s.session = std::make_shared<SimSession>(loop);
    s.power = std::make_shared<SimPower>(loop);
    s.pasteboard = std::make_shared<SimPasteboard>();
    s.cursors = std::make_shared<SimCursors>();
    s.http = std::make_shared<SimHttpClient>(loop);
    s.processes = std::make_shared<SimProcessRunner>(loop);
    s.nowPlaying = std::make_shared<SimNowPlayingSource>(loop);
    s.sounds = std::make_shared<SimSounds>();
    s.hostStatistics = std::make_shared<SimHostStatistics>();
    s.audioOutputs = std::make_shared<SimAudioOutputs>(loop);
    s.softwareUpdates = std::make_shared<SimSoftwareUpdates>();
    s.screenCapture = std::make_shared<SimScreenCapture>();
    s.hotKeys = std::make_shared<SimHotKeys>();
    s.accessibility = std::make_shared<SimAccessibility>();
    s.wifi = std::make_shared<SimWiFi>();
    s.location = std::make_shared<SimLocation>(loop);
    s.imageCodec = std::make_shared<SimImageCodec>();
    s.scriptRunner = std::make_shared<SimScriptRunner>(&loop);
    s.eventStore = std::make_shared<SimEventStore>(loop);
    s.contacts = std::make_shared<SimContacts>(loop);
    s.displayBrightness = std::make_shared<SimDisplayBrightness>(loop);
    s.mediaKeyTap = std::make_shared<SimMediaKeyTap>();
    s.weather = std::make_shared<SimWeatherSource>(loop);
    s.geocoder = std::make_shared<SimGeocoder>(loop);
    s.processList = std::make_shared<SimProcessList>();
    s.thumbnails = std::make_shared<SimThumbnails>(loop);
    s.bluetooth = std::make_shared<SimBluetooth>();
    s.mobileDevice = std::make_shared<SimMobileDevice>();
    s.openPanels = std::make_shared<SimOpenPanels>(loop);
    s.userNotifications = std::make_shared<SimUserNotifications>(loop);
    s.camera = std::make_shared<SimCamera>();
    s.telephony = std::make_shared<SimTelephony>(loop);
    s.textRecognizer = std::make_shared<SimTextRecognizer>();
    s.keychain = std::make_shared<SimKeychain>();
    s.ownerAuthentication = std::make_shared<SimOwnerAuthentication>(loop);
    s.rawKeys = std::make_shared<SimRawKeyMonitor>();
    // Returning the bundle hands over shared pointers, not the sims, so the objects keep their
    // addresses and the references passed between them above still point at the right ones.
    return s;
}

// An unchecked downcast from a bundle field to its Sim type. It holds only while T is the class
// that makeServices stored in that field, so changing the type there means changing it in the
// constructor too. The reference owns nothing; the bundle keeps the object alive.
template <class T, class I> T& as(const std::shared_ptr<I>& p) { return static_cast<T&>(*p); }

}

// Members are initialised in the order the class declares them, whatever the order written here.
// The bundle has to come first, since install takes its address and the references look inside it;
// moving the private members below the references in the class would bind these to fields not yet
// built.
SimMachine::SimMachine(RunLoop& loop)
    : m_services(makeServices(loop))
    , m_previous(Services::install(&m_services))
    , screens(as<SimScreens>(m_services.screens))
    , workspace(as<SimWorkspace>(m_services.workspace))
    , panels(as<SimPanels>(m_services.panels))
    , permissions(as<SimPermissions>(m_services.permissions))
    , events(as<SimEvents>(m_services.events))
    , menus(as<SimMenus>(m_services.menus))
    , appearance(as<SimAppearance>(m_services.appearance))
    , session(as<SimSession>(m_services.session))
    , power(as<SimPower>(m_services.power))
    , pasteboard(as<SimPasteboard>(m_services.pasteboard))
    , cursors(as<SimCursors>(m_services.cursors))
    , http(as<SimHttpClient>(m_services.http))
    , processes(as<SimProcessRunner>(m_services.processes))
    , nowPlaying(as<SimNowPlayingSource>(m_services.nowPlaying))
    , sounds(as<SimSounds>(m_services.sounds))
    , hostStatistics(as<SimHostStatistics>(m_services.hostStatistics))
    , audioOutputs(as<SimAudioOutputs>(m_services.audioOutputs))
    , softwareUpdates(as<SimSoftwareUpdates>(m_services.softwareUpdates))
    , screenCapture(as<SimScreenCapture>(m_services.screenCapture))
    , hotKeys(as<SimHotKeys>(m_services.hotKeys))
    , accessibility(as<SimAccessibility>(m_services.accessibility))
    , wifi(as<SimWiFi>(m_services.wifi))
    , location(as<SimLocation>(m_services.location))
    , imageCodec(as<SimImageCodec>(m_services.imageCodec))
    , scriptRunner(as<SimScriptRunner>(m_services.scriptRunner))
    , eventStore(as<SimEventStore>(m_services.eventStore))
    , contacts(as<SimContacts>(m_services.contacts))
    , displayBrightness(as<SimDisplayBrightness>(m_services.displayBrightness))
    , mediaKeyTap(as<SimMediaKeyTap>(m_services.mediaKeyTap))
    , processList(as<SimProcessList>(m_services.processList))
    , weather(as<SimWeatherSource>(m_services.weather))
    , geocoder(as<SimGeocoder>(m_services.geocoder))
    , thumbnails(as<SimThumbnails>(m_services.thumbnails))
    , bluetooth(as<SimBluetooth>(m_services.bluetooth))
    , mobileDevice(as<SimMobileDevice>(m_services.mobileDevice))
    , openPanels(as<SimOpenPanels>(m_services.openPanels))
    , userNotifications(as<SimUserNotifications>(m_services.userNotifications))
    , camera(as<SimCamera>(m_services.camera))
    , telephony(as<SimTelephony>(m_services.telephony))
    , textRecognizer(as<SimTextRecognizer>(m_services.textRecognizer))
    , keychain(as<SimKeychain>(m_services.keychain))
    , ownerAuthentication(as<SimOwnerAuthentication>(m_services.ownerAuthentication))
    , rawKeys(as<SimRawKeyMonitor>(m_services.rawKeys)) {
    // Sharing stands beside the bundle; the Sim's answers scripted pickers.
    Sharing::installed() = std::make_shared<SimSharing>(loop);
    // These slots hold shared pointers outside m_services, so putting back the previous bundle
    // does not touch them and the destructor has to clear them one by one. A slot added here needs
    // its reset there.
    FileOpening::installed() = std::make_shared<SimFileOpening>(loop);
    DragSource::installed() = std::make_shared<SimDragSource>();
    PreviewPanel::installed() = std::make_shared<SimPreviewPanel>();
    RecentApplications::installed() = std::make_shared<SimRecentApplications>(loop);
    LockScreenSpaces::installed() = std::make_shared<SimLockScreenSpaces>();
    // Done last, as it uses two of the references bound above. With no main screen the pointer is
    // left where SimEvents put it.
    if (auto main = screens.mainScreen()) events.warpTo(main->frame.center());
}

// Runs before m_services is destroyed, so the current bundle is switched away while this one still
// exists.
SimMachine::~SimMachine() {
    // Acts only if this machine's bundle is still the current one; when another has been installed
    // over it, both the bundle and the slots are left alone. The first test keeps current() from
    // being called with nothing installed.
    if (Services::isInstalled() && &Services::current() == &m_services) {
        // m_previous is whatever install returned in the constructor.
        Services::install(m_previous);
        Sharing::installed().reset();
        FileOpening::installed().reset();
        DragSource::installed().reset();
        PreviewPanel::installed().reset();
        RecentApplications::installed().reset();
        LockScreenSpaces::installed().reset();
    }
}

// The cast relies on the constructor having put a SimLockScreenSpaces in the slot. Call it only
// while the slot is filled: after the destructor's reset there is nothing to dereference.
SimLockScreenSpaces& SimMachine::lockScreenSpaces() {
    return static_cast<SimLockScreenSpaces&>(*LockScreenSpaces::installed());
}

// Follows the same rule as lockScreenSpaces: the slot must still hold the constructor's object.
SimRecentApplications& SimMachine::recentApplications() {
    return static_cast<SimRecentApplications&>(*RecentApplications::installed());
}

}

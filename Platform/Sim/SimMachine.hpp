#pragma once
#include "Foundation/RunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sim/SimAccessibility.hpp"
#include "Platform/Sim/SimAudioOutputs.hpp"
#include "Platform/Sim/SimBluetooth.hpp"
#include "Platform/Sim/SimCamera.hpp"
#include "Platform/Sim/SimMobileDevice.hpp"
#include "Platform/Sim/SimSoftwareUpdates.hpp"
#include "Platform/Sim/SimCursors.hpp"
#include "Platform/Sim/SimDisplayBrightness.hpp"
#include "Platform/Sim/SimMediaKeyTap.hpp"
#include "Platform/Sim/SimProcessList.hpp"
#include "Platform/Sim/SimRecentApplications.hpp"
#include "Platform/Sim/SimDrag.hpp"
#include "Platform/Sim/SimContacts.hpp"
#include "Platform/Sim/SimEventStore.hpp"
#include "Platform/Sim/SimEvents.hpp"
#include "Platform/Sim/SimHostStatistics.hpp"
#include "Platform/Sim/SimHotKeys.hpp"
#include "Platform/Sim/SimHttpClient.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Platform/Sim/SimOwnerAuthentication.hpp"
#include "Platform/Sim/SimMenus.hpp"
#include "Platform/Sim/SimNowPlayingSource.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Platform/Sim/SimPasteboard.hpp"
#include "Platform/Sim/SimPermissions.hpp"
#include "Platform/Sim/SimProcessRunner.hpp"
#include "Platform/Sim/SimRawKeyMonitor.hpp"
#include "Platform/Sim/SimScreenCapture.hpp"
#include "Platform/Sim/SimScriptRunner.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Platform/Sim/SimSounds.hpp"
#include "Platform/Sim/SimSystem.hpp"
#include "Platform/Sim/SimTelephony.hpp"
#include "Platform/Sim/SimTextRecognition.hpp"
#include "Platform/Sim/SimThumbnails.hpp"
#include "Platform/Sim/SimOpenPanels.hpp"
#include "Platform/Sim/SimUserNotifications.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Platform/Sim/SimWeather.hpp"
#include "Platform/Sim/SimWiFi.hpp"

namespace tarnwick::platform::sim {

class SimLockScreenSpaces;

// A whole simulated machine: every platform service in memory, installed as Services::current() for the
// machine's lifetime. With nothing scripted it is one plain display, this application alone and active,
// the pointer at the display's centre, an empty pasteboard, no network, no tools, nothing granted, no
// host statistics.
// Make it right after the VirtualRunLoop, so it goes away before the loop does.
class SimMachine {
public:
    explicit SimMachine(RunLoop& loop = RunLoop::main());
    ~SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    Services& services() { return m_services; }
    // A drag of these items starting where the pointer is; null `source` is another application's drag.
    std::unique_ptr<SimDrag> beginDrag(std::vector<PasteboardItem> items, const void* source = nullptr) {
        return std::make_unique<SimDrag>(panels, events, std::move(items), source);
    }
    // The last-use query installed beside the bundle.
    SimRecentApplications& recentApplications();
    // The window server's space functions installed beside the bundle.
    SimLockScreenSpaces& lockScreenSpaces();

private:
    Services m_services;
    Services* m_previous { nullptr };

public:
    SimScreens& screens;
    SimWorkspace& workspace;
    SimPanels& panels;
    SimPermissions& permissions;
    SimEvents& events;
    SimMenus& menus;
    SimAppearance& appearance;
    SimSession& session;
    SimPower& power;
    SimPasteboard& pasteboard;
    SimCursors& cursors;
    SimHttpClient& http;
    SimProcessRunner& processes;
    SimNowPlayingSource& nowPlaying;
    SimSounds& sounds;
    SimHostStatistics& hostStatistics;
    SimAudioOutputs& audioOutputs;
    SimSoftwareUpdates& softwareUpdates;
    SimScreenCapture& screenCapture;
    SimHotKeys& hotKeys;
    SimAccessibility& accessibility;
    SimWiFi& wifi;
    SimLocation& location;
    SimImageCodec& imageCodec;
    SimScriptRunner& scriptRunner;
    SimEventStore& eventStore;
    SimContacts& contacts;
    SimDisplayBrightness& displayBrightness;
    SimMediaKeyTap& mediaKeyTap;
    SimProcessList& processList;
    SimWeatherSource& weather;
    SimGeocoder& geocoder;
    SimThumbnails& thumbnails;
    SimBluetooth& bluetooth;
    SimMobileDevice& mobileDevice;
    SimOpenPanels& openPanels;
    SimUserNotifications& userNotifications;
    SimCamera& camera;
    SimTelephony& telephony;
    SimTextRecognizer& textRecognizer;
    SimKeychain& keychain;
    SimOwnerAuthentication& ownerAuthentication;
    SimRawKeyMonitor& rawKeys;
};

}

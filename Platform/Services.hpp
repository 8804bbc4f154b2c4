#pragma once
#include <functional>
#include <memory>

namespace tarnwick::platform {

class Screens;
class Panels;
class Events;
class Menus;
class Workspace;
class Appearance;
class Session;
class Power;
class Permissions;
class Pasteboard;
class HttpClient;
class ProcessRunner;
class NowPlayingSource;
class Cursors;
class Sounds;
class HostStatistics;
class AudioOutputs;
class SoftwareUpdates;
class ScreenCapture;
class HotKeys;
class Accessibility;
class WiFi;
class Location;
class ImageCodec;
class ScriptRunner;
class EventStore;
class Contacts;
class DisplayBrightness;
class MediaKeyTap;
class ProcessList;
class WeatherSource;
class Geocoder;
class Thumbnails;
class Bluetooth;
class MobileDevice;
class OpenPanels;
class UserNotifications;
class Camera;
class Telephony;
class TextRecognizer;
class Keychain;
class OwnerAuthentication;
class DisplayWake;
class RawKeyMonitor;
class FaceVision;

// One instance of every platform service. The app installs the Desktop bundle at start; a test installs a
// Sim bundle (SimMachine does it for its lifetime). Code that can be handed a service takes it by
// reference; the rest reaches it through Services::current(). Services of other domains (drawing, text,
// now playing, files) join as members of their own.
struct Services {
    std::shared_ptr<Screens> screens;
    std::shared_ptr<Panels> panels;
    std::shared_ptr<Events> events;
    std::shared_ptr<Menus> menus;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Appearance> appearance;
    std::shared_ptr<Session> session;
    std::shared_ptr<Power> power;
    std::shared_ptr<Permissions> permissions;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Cursors> cursors;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<ProcessRunner> processes;
    // What the now-playing helper tool reads; the app itself reads the tool's lines.
    std::shared_ptr<NowPlayingSource> nowPlaying;
    std::shared_ptr<Sounds> sounds;
    // Processor, memory, network and process figures of the machine.
    std::shared_ptr<HostStatistics> hostStatistics;
    std::shared_ptr<AudioOutputs> audioOutputs;
    std::shared_ptr<SoftwareUpdates> softwareUpdates;
    std::shared_ptr<ScreenCapture> screenCapture;
    std::shared_ptr<HotKeys> hotKeys;
    // Other applications' accessibility elements.
    std::shared_ptr<Accessibility> accessibility;
    // The Wi-Fi interface, and the location permission's managers.
    std::shared_ptr<WiFi> wifi;
    std::shared_ptr<Location> location;
    // Decodes encoded pictures and makes offscreen canvases to draw new ones.
    std::shared_ptr<ImageCodec> imageCodec;
    // Scripting of other applications; Linux has none, so the desktop installs the empty Sim runner.
    std::shared_ptr<ScriptRunner> scriptRunner;
    // The user's calendars and reminders.
    std::shared_ptr<EventStore> eventStore;
    // The user's address books.
    std::shared_ptr<Contacts> contacts;
    // Hardware brightness controls of the displays.
    std::shared_ptr<DisplayBrightness> displayBrightness;
    // The volume, brightness and mute keys, taken before the system sees them.
    std::shared_ptr<MediaKeyTap> mediaKeyTap;
    // The running processes (`processes` runs tools).
    std::shared_ptr<ProcessList> processList;
    // Weather for a place, and places for a name or a coordinate.
    std::shared_ptr<WeatherSource> weather;
    std::shared_ptr<Geocoder> geocoder;
    // Pictures of files' contents.
    std::shared_ptr<Thumbnails> thumbnails;
    // The Bluetooth controller and its devices.
    std::shared_ptr<Bluetooth> bluetooth;
    // The device library of attached iPhones and iPads.
    std::shared_ptr<MobileDevice> mobileDevice;
    std::shared_ptr<OpenPanels> openPanels;
    // This application's own notifications through the system's notification centre.
    std::shared_ptr<UserNotifications> userNotifications;
    // The default video device's capture sessions.
    std::shared_ptr<Camera> camera;
    // The modems' voice calls.
    std::shared_ptr<Telephony> telephony;
    // Text in pictures; none where the platform has no engine.
    std::shared_ptr<TextRecognizer> textRecognizer;
    // Generic-password items of the user's keyring.
    std::shared_ptr<Keychain> keychain;
    // Checks the account password of the user running the app.
    std::shared_ptr<OwnerAuthentication> ownerAuthentication;
    // Wakes the displays as user activity would; none where nothing can.
    std::shared_ptr<DisplayWake> displayWake;
    // Every key press of the session, listened to also while a screen locker holds the keyboard.
    std::shared_ptr<RawKeyMonitor> rawKeys;
    // A new face vision each time Face Unlock loads its analyzer, so the models go with the analyzer; none
    // where this machine has no face vision.
    std::function<std::shared_ptr<FaceVision>()> makeFaceVision;

    // The installed bundle; installing none first is a programming error.
    static Services& current();
    static bool isInstalled();
    // Installs a bundle for the process (or for a test's lifetime) and returns the one it replaces.
    // Main thread only, before anything reads current().
    static Services* install(Services* services);
};

inline Services& services() { return Services::current(); }
// The installed bundle's workspace; none before a bundle is installed.
inline Workspace* workspace() { return Services::isInstalled() ? Services::current().workspace.get() : nullptr; }

}

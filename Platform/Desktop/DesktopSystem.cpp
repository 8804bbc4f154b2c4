/*
 * Answers questions about appearance, lock state, power and permissions from D-Bus services, and
 * in part from gsettings, files, device nodes and local sockets. The D-Bus side works by cache:
 * constructors subscribe to signals and start asynchronous reads, while getters return the last
 * stored value without waiting. Most signals act only as a cue to read again; the answer then
 * updates the cache and, for appearance, session and power, emits an event if the result differs.
 * Pending reads are held in Cancellable members beside the state they fill. Camera, screen
 * capture, input monitoring and service state are instead looked up at the moment of the call.
 */
#include "Platform/Desktop/DesktopSystem.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Foundation/FileSystem.hpp"
#include "Foundation/LocalSocket.hpp"
#include "Foundation/Paths.hpp"
#include "Platform/Desktop/DetachedLaunch.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/DBusSignal.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/LogindSessionPath.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/FeedSoftwareUpdates.hpp"
#include "Platform/ProcessRunner.hpp"

namespace tarnwick::platform::desktop {

namespace {
using Bus = DBusSignal::Bus;
}

// ---- Appearance

DesktopAppearance::DesktopAppearance(std::shared_ptr<ProcessRunner> processes) : m_processes(std::move(processes)) {
    // Until the portal answers, the getters return the member defaults, light and the blue accent.
    read();
    // The handler is not told which setting changed, so a change of any portal setting reads both
    // values again. The comparisons in read() keep unrelated changes from being announced.
    m_changes = std::make_unique<DBusSignal>(Bus::session, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                             "org.freedesktop.portal.Settings", "SettingChanged", [this] { read(); });
}

// Defined here and not in the header because destroying the unique_ptr needs the complete
// DBusSignal type, which the header only forward-declares.
DesktopAppearance::~DesktopAppearance() = default;

void DesktopAppearance::read() {
    const QString ns = "org.freedesktop.appearance";
    m_schemeRead = readPortalValue(ns, "color-scheme", [this](const QVariant& v) {
        // 1 is "prefer dark".
        const auto appearance = portalNumber(v) == 1u ? AppearanceName::darkAqua : AppearanceName::aqua;
        // Nothing is emitted for an equal value, so a portal that reports light at start, the
        // default, causes no event.
        if (appearance == m_appearance) return;
        m_appearance = appearance;
        didChangeEffectiveAppearance.emit(m_appearance);
    });
    m_accentRead = readPortalValue(ns, "accent-color", [this](const QVariant& v) {
        // Starts from the default blue, so an unset, malformed or out-of-range accent returns to
        // it instead of keeping the previous colour.
        Color accent { 0, 0.478, 1, 1 };
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            // The -1 presets lie outside the accepted range: if the signature does not match and
            // nothing is extracted, the range test below fails and the default stays.
            double r = -1, g = -1, b = -1;
            const QDBusArgument arg = v.value<QDBusArgument>();
            // The signature is checked first because the extraction below assumes a structure of
            // exactly three doubles.
            if (arg.currentSignature() == "(ddd)") {
                arg.beginStructure();
                arg >> r >> g >> b;
                arg.endStructure();
            }
            // One bad component rejects the whole colour: (0.2, 0.5, 0.9) is taken, (0.2, 0.5,
            // 1.5) falls back to blue. A NaN fails the comparisons too.
            if (r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1) accent = Color { r, g, b, 1 };
        }
        if (accent == m_accent) return;
        m_accent = accent;
        didChangeAccentColor.emit(m_accent);
    });
}

namespace {
const std::filesystem::path kGSettings = "/usr/bin/gsettings";
const std::string kInterfaceSchema = "org.gnome.desktop.interface";
const std::string kColorScheme = "color-scheme";
// A hung gsettings must not hold the switches behind it.
constexpr double kGSettingsTimeout = 10;
}

void DesktopAppearance::setDarkMode(bool dark) {
    // An empty optional does not compare equal to false, so a request made before the setting was
    // probed is still queued. Only a probe that ended in "no" drops it here.
    if (!m_processes || m_hasColorScheme == false) return;
    m_switches.push_back(dark);
    runSwitches();
}

// Runs at most one gsettings process at a time and is called again from the completion of each.
// Two early calls, setDarkMode(true) then setDarkMode(false), give three runs: "range", then "set"
// to prefer-dark, then "set" to default. Requests are not merged, so the last one asked for is
// also the last one applied.
void DesktopAppearance::runSwitches() {
    if (m_switchRun.isActive() || m_switches.empty()) return;
    if (!m_hasColorScheme) {
        // Whether this desktop has the setting at all: gsettings names its values, or fails without it.
        ProcessRequest range(kGSettings, { "range", kInterfaceSchema, kColorScheme });
        range.timeout = kGSettingsTimeout;
        m_switchRun = m_processes->run(range, [this](Result<ProcessOutput> result) {
            // Cleared before runSwitches() is called below, so that the finished run cannot be
            // taken for an active one and stall the queue.
            m_switchRun = {};
            // The quotes are part of the search because gsettings prints enum values quoted, so
            // only the whole value matches. A failed run or a nonzero exit also counts as "no",
            // and that verdict holds for the life of this object, since nothing resets it.
            m_hasColorScheme = result.ok() && result.value().terminationStatus == 0
                            && result.value().standardOutputText().find("'prefer-dark'") != std::string::npos;
            // With the queue emptied, the runSwitches() call that follows returns at once.
            if (!*m_hasColorScheme) m_switches.clear();
            runSwitches();
        });
        return;
    }
    const bool dark = m_switches.front();
    // Taken off the queue before the run starts, so a "set" that fails is not tried again.
    m_switches.pop_front();
    // Leaving dark mode writes "default", meaning no preference, which read() maps to the light
    // appearance.
    ProcessRequest set(kGSettings, { "set", kInterfaceSchema, kColorScheme, dark ? "prefer-dark" : "default" });
    set.timeout = kGSettingsTimeout;
    // Whatever it says: the portal announces the change, if any.
    m_switchRun = m_processes->run(set, [this](Result<ProcessOutput>) {
        m_switchRun = {};
        runSwitches();
    });
}

// ---- Session

namespace {
const QString kLogin1 = "org.freedesktop.login1";
const QString kSessionInterface = "org.freedesktop.login1.Session";
const char* const kScreenSaver = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
}

DesktopSession::DesktopSession() {
    m_changes.push_back(std::make_unique<DBusSignal>(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver,
                                                     "ActiveChanged", [this] { readScreenSaver(); }));
    // The session path arrives later. Until follow() has run, the screen saver's signal is the
    // only source of a lock state.
    m_find = findLogindSessionPath([this](const QString& path) { follow(path.toStdString()); });
}

DesktopSession::~DesktopSession() = default;

void DesktopSession::follow(const std::string& sessionPath) {
    m_sessionPath = sessionPath;
    // Drops the subscriptions made for an earlier path, so two sessions cannot both report into
    // this object.
    m_sessionSignals.clear();
    m_sessionSignals.push_back(std::make_unique<DBusSignal>(Bus::system, kLogin1.toStdString(), sessionPath,
                                                            kProperties.toStdString(), "PropertiesChanged",
                                                            [this] { readSession(); }));
    // Lock and Unlock carry the state themselves, so they go straight to apply() without a read
    // and leave m_lockedHint untouched. readSession() relies on that to tell a real change of the
    // hint from a repeated one.
    m_sessionSignals.push_back(std::make_unique<DBusSignal>(Bus::system, kLogin1.toStdString(), sessionPath,
                                                            kSessionInterface.toStdString(), "Lock",
                                                            [this] { apply(true, m_active); }));
    m_sessionSignals.push_back(std::make_unique<DBusSignal>(Bus::system, kLogin1.toStdString(), sessionPath,
                                                            kSessionInterface.toStdString(), "Unlock",
                                                            [this] { apply(false, m_active); }));
    readSession();
}

void DesktopSession::apply(bool locked, bool active) {
    // Stored before the early return, so a session that becomes active or inactive is recorded
    // even when the lock state stays the same. That change alone emits nothing.
    m_active = active;
    if (locked == m_locked) return;
    // Updated before the event is emitted, so a listener that asks sessionScreenIsLocked() gets
    // the new state.
    m_locked = locked;
    (m_locked ? screenIsLocked : screenIsUnlocked).emit();
}

void DesktopSession::readSession() {
    m_read = readAllProperties(Bus::system, kLogin1, QString::fromStdString(m_sessionPath), kSessionInterface,
                               [this](const QVariantMap& session) {
        if (session.contains("LockedHint")) {
            const QVariant active = session.value("Active");
            // A missing Active property counts as active, which matches the default of m_active.
            const bool isActive = !active.isValid() || active.toBool();
            const bool hint = session.value("LockedHint").toBool();
            // Example: the hint was read as false, then a Lock signal set m_locked to true. If
            // Active changes now, the hint still reads false, equals the stored one, and m_locked
            // is passed back unchanged, so the screen stays locked. On the first read m_lockedHint
            // is empty and equals neither value, so the hint is taken as it is.
            if (m_lockedHint == hint) return apply(m_locked, isActive);
            m_lockedHint = hint;
            return apply(hint, isActive);
        }
        // No logind session: the desktop's screen saver, where one runs.
        readScreenSaver();
    });
}

void DesktopSession::readScreenSaver() {
    auto call = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "GetActive");
    m_saverRead = callAsync(Bus::session, call, [this](const QDBusMessage& reply) {
        const QVariant locked = firstArgument(reply);
        // A reply without a usable argument leaves the lock state as it was, rather than counting
        // as unlocked.
        if (locked.isValid()) apply(locked.toBool(), m_active);
    });
}

// ---- Power

namespace {
const QString kUPower = "org.freedesktop.UPower";
const QString kUPowerPath = "/org/freedesktop/UPower";
const QString kUPowerDevice = "org.freedesktop.UPower.Device";
constexpr unsigned kBattery = 2, kUps = 3;
constexpr unsigned kCharging = 1, kFullyCharged = 4, kPendingCharge = 5;

// A device's properties as a power source; nothing for what is no system battery or UPS.
std::optional<PowerSource> sourceOf(const QVariantMap& p, const QString& path) {
    const unsigned type = p.value("Type").toUInt();
    // A missing Type converts to 0, which is neither constant, so an empty or incomplete property
    // map yields no source.
    if (type != kBattery && type != kUps) return std::nullopt;
    // PowerSupply is demanded of batteries only; a UPS is kept whatever that property says.
    if (!p.value("PowerSupply").toBool() && type == kBattery) return std::nullopt;  // a mouse's or a phone's battery
    PowerSource s;
    s.type = type == kUps ? "UPS" : "InternalBattery";
    s.name = p.value("Model").toString().toStdString();
    // Without a model name the last path segment stands in: ".../devices/battery_BAT0" gives
    // "battery_BAT0".
    if (s.name.empty()) s.name = path.section('/', -1).toStdString();
    s.isPresent = p.value("IsPresent").toBool();
    // Clamped before rounding, so the result stays within 0 to 100: 79.6 becomes 80 and 102
    // becomes 100.
    s.currentCapacity = int(std::lround(std::clamp(p.value("Percentage").toDouble(), 0.0, 100.0)));
    s.maxCapacity = 100;
    const unsigned state = p.value("State").toUInt();
    s.isCharging = state == kCharging;
    // Pending charge counts as charged only at a full, already rounded, 100. A battery held at 80
    // is then neither charging nor charged, while one at 99.6 counts as charged.
    s.isCharged = state == kFullyCharged || (state == kPendingCharge && s.currentCapacity >= 100);
    // UPower gives seconds and these fields take whole minutes: 5430 becomes 90, and 59 becomes 0.
    // Zero or less leaves the field at its default, and the cap is applied before the cast so the
    // value fits an int. The system-wide estimate in m_timeToEmpty stays in seconds.
    const qlonglong empty = p.value("TimeToEmpty").toLongLong(), full = p.value("TimeToFull").toLongLong();
    if (empty > 0) s.timeToEmpty = int(std::min<qlonglong>(empty / 60, 1 << 30));
    if (full > 0) s.timeToFullCharge = int(std::min<qlonglong>(full / 60, 1 << 30));
    return s;
}
}

// One listed UPower device with its own subscription and pending read, so that both end when the
// device leaves m_devices.
struct DesktopPower::Device {
    std::string path;
    std::unique_ptr<DBusSignal> changes;
    Cancellable read;
    // Empty before the first usable answer, and also for devices that sourceOf() turns down, such
    // as line power; publish() skips those.
    std::optional<PowerSource> source;
    // Set by the first answer, even an empty one, and not cleared when the device is read again.
    // Only a newly listed device therefore holds back publish(); a later re-read does not.
    bool answered { false };
};

// One bus name of power-profiles-daemon; its interface has the name's own spelling.
struct DesktopPower::Profiles {
    // The service name is also passed as the interface name when the property is read.
    QString service, path;
    // Absent while nobody answers under this name.
    std::optional<QString> activeProfile;
    std::unique_ptr<DBusSignal> changes;
    Cancellable read;
};

namespace {
const QString kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
const QString kPowerSaver = "power-saver";
}

DesktopPower::DesktopPower() {
    auto signal = [this](const QString& path, const char* interface, const char* name, std::function<void()> fn) {
        m_changes.push_back(std::make_unique<DBusSignal>(Bus::system, kUPower.toStdString(), path.toStdString(), interface, name,
                                                         std::move(fn)));
    };
    signal(kUPowerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", [this] { readManager(); });
    // Additions and removals both list the devices again; enumerate() works out the difference.
    signal(kUPowerPath, "org.freedesktop.UPower", "DeviceAdded", [this] { enumerate(); });
    signal(kUPowerPath, "org.freedesktop.UPower", "DeviceRemoved", [this] { enumerate(); });
    signal(kDisplayDevice, "org.freedesktop.DBus.Properties", "PropertiesChanged", [this] { readDisplayDevice(); });
    // Newer daemons take UPower's name and keep the older one beside it.
    const std::pair<QString, QString> names[] = { { "org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles" },
                                                  { "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles" } };
    for (const auto& [service, path] : names) {
        auto profiles = std::make_unique<Profiles>();
        profiles->service = service;
        profiles->path = path;
        // The raw pointer stays valid in the callback because each Profiles object lives on the
        // heap: growth of m_profiles moves the owning pointers, not the objects, and no entry is
        // removed later.
        Profiles* p = profiles.get();
        profiles->changes = std::make_unique<DBusSignal>(Bus::system, service.toStdString(), path.toStdString(),
                                                         kProperties.toStdString(), "PropertiesChanged", [this, p] { readProfiles(*p); });
        m_profiles.push_back(std::move(profiles));
    }
    // A daemon that starts later, or restarts, is read afresh; one that leaves says nothing any more.
    // Made once the bus is connected, so the first connection never waits on the main thread.
    m_ownersConnect = whenConnected(Bus::system, [this](const QDBusConnection& bus) { watchOwners(bus); });
    readUPower();
    for (const auto& p : m_profiles) readProfiles(*p);
}

void DesktopPower::watchOwners(const QDBusConnection& bus) {
    auto* owners = new QDBusServiceWatcher;
    m_owners.reset(owners);
    owners->setConnection(bus);
    owners->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    owners->addWatchedService(kUPower);
    for (const auto& p : m_profiles) owners->addWatchedService(p->service);
    // The watcher is also the context object of the connection, so replacing or destroying
    // m_owners ends the callbacks that use this.
    QObject::connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, owners,
                     [this](const QString& name, const QString&, const QString& owner) {
                         if (name == kUPower) {
                             // Runs even when a new owner has already taken over, so nothing the
                             // old daemon said survives. On such a handover listeners can see an
                             // empty reading before the new round is published.
                             forgetUPower();
                             if (!owner.isEmpty()) readUPower();
                             return;
                         }
                         for (const auto& p : m_profiles) {
                             if (p->service != name) continue;
                             // Cancelled before the reset, so a late answer from the previous
                             // owner cannot fill in the profile again.
                             p->read.cancel();
                             p->activeProfile.reset();
                             // With the name gone, the other one may decide at once. With a new
                             // owner, applyProfiles() waits for the answer, so a restart does not
                             // report the mode as off in between.
                             if (owner.isEmpty()) applyProfiles();
                             else readProfiles(*p);
                         }
                     });
}

// Device and Profiles are complete only in this file, and the vectors of unique_ptr need that to
// be destroyed.
DesktopPower::~DesktopPower() = default;

std::string DesktopPower::providingPowerSourceType() const {
    // Reads as mains power while nothing has been published or UPower is absent, because onBattery
    // is false in both cases.
    return std::string(m_published.onBattery ? batteryPower : acPower);
}

std::optional<double> DesktopPower::timeRemainingEstimate() const {
    // On mains power there is no estimate, and neither is there for 0, so a caller never gets 0 as
    // a remaining time.
    if (!m_published.onBattery || !(m_published.timeToEmpty > 0)) return std::nullopt;
    return m_published.timeToEmpty;
}

void DesktopPower::readUPower() {
    // Opens a new round: publish() holds everything back until these flags are set again. They
    // must be cleared before the reads start. Reads triggered by a single signal leave them alone,
    // so their answers are published straight away.
    m_managerAnswered = m_enumerated = m_displayAnswered = false;
    readManager();
    enumerate();
    readDisplayDevice();
}

void DesktopPower::readManager() {
    m_managerRead = readAllProperties(Bus::system, kUPower, kUPowerPath, kUPower, [this](const QVariantMap& manager) {
        m_managerAnswered = true;
        // UPower always has properties: an empty answer is no answer.
        m_answers = !manager.isEmpty();
        // An empty answer leaves the old m_onBattery in place, which does no harm because
        // publish() ignores it while m_answers is false.
        if (m_answers) m_onBattery = manager.value("OnBattery").toBool();
        publish();
    });
}

// Cancels first, so that no outstanding reply can refill the state cleared below, then publishes
// the empty reading. The flags are set to true, not false, because no answer is awaited any more
// and publish() must go through.
void DesktopPower::forgetUPower() {
    m_managerRead.cancel();
    m_enumeration.cancel();
    m_displayRead.cancel();
    m_managerAnswered = m_enumerated = m_displayAnswered = true;
    m_answers = m_onBattery = false;
    m_timeToEmpty = 0;
    m_devices.clear();
    publish();
}

// Brings m_devices in line with UPower's list. With A and B known and a reply of B and C, B is
// moved over with its subscription and last source, C is created and read, and A is destroyed when
// the list is replaced.
void DesktopPower::enumerate() {
    auto call = QDBusMessage::createMethodCall(kUPower, kUPowerPath, kUPower, "EnumerateDevices");
    m_enumeration = callAsync(Bus::system, call, [this](const QDBusMessage& reply) {
        m_enumerated = true;
        const QVariant v = firstArgument(reply);
        // The listing counts as answered even when the reply is unusable. The devices known so far
        // are kept, and the rest of the round can be published.
        if (!v.isValid()) return publish();
        std::vector<std::string> paths;
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument arg = v.value<QDBusArgument>();
            // Only an array of object paths is unpacked; for another signature the known devices
            // stay as they are.
            if (arg.currentSignature() != "ao") return publish();
            arg.beginArray();
            while (!arg.atEnd()) {
                QDBusObjectPath p;
                arg >> p;
                paths.push_back(p.path().toStdString());
            }
            arg.endArray();
        }
        std::vector<std::unique_ptr<Device>> next;
        std::vector<std::string> added;
        for (const auto& path : paths) {
            // Entries already moved into next are null in m_devices, so the pointer must be tested
            // before its path is read.
            auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d && d->path == path; });
            if (it != m_devices.end()) {
                next.push_back(std::move(*it));
                continue;
            }
            auto d = std::make_unique<Device>();
            d->path = path;
            // Captures the path, not a pointer to the device, which may be gone by the time the
            // signal arrives. readDevice() looks it up again and does nothing for an unknown path.
            d->changes = std::make_unique<DBusSignal>(Bus::system, kUPower.toStdString(), path, kProperties.toStdString(),
                                                      "PropertiesChanged", [this, path] { readDevice(path); });
            next.push_back(std::move(d));
            added.push_back(path);
        }
        m_devices = std::move(next);
        // Must follow the assignment above, since readDevice() searches m_devices and would not
        // find the new entries before it.
        for (const auto& path : added) readDevice(path);
        // With new devices still unanswered this normally returns without effect, and the last of
        // their reads publishes. After a mere removal it publishes immediately.
        publish();
    });
}

void DesktopPower::readDevice(const std::string& path) {
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d->path == path; });
    if (it == m_devices.end()) return;
    const QString device = QString::fromStdString(path);
    (*it)->read = readAllProperties(Bus::system, kUPower, device, kUPowerDevice, [this, path, device](const QVariantMap& p) {
        auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d->path == path; });
        // The list may have been replaced between the request and its answer, hence the second
        // look-up instead of a kept iterator.
        if (it == m_devices.end()) return;
        // A device that did not answer keeps what it last said.
        (*it)->answered = true;
        if (!p.isEmpty()) (*it)->source = sourceOf(p, device);
        publish();
    });
}

void DesktopPower::readDisplayDevice() {
    // UPower's summary of every power supply: its time to empty is the system's estimate.
    m_displayRead = readAllProperties(Bus::system, kUPower, kDisplayDevice, kUPowerDevice, [this](const QVariantMap& p) {
        m_displayAnswered = true;
        // An empty answer keeps the earlier estimate. A negative number becomes 0, which stands
        // for "no estimate".
        if (!p.isEmpty()) m_timeToEmpty = std::max(0.0, double(p.value("TimeToEmpty").toLongLong()));
        publish();
    });
}

void DesktopPower::readProfiles(Profiles& profiles) {
    Profiles* p = &profiles;
    p->read = readProperty(Bus::system, p->service, p->path, p->service, "ActiveProfile", [this, p](const QVariant& v) {
        // Anything but a string means that nobody usable answers under this name, so it is passed
        // over in applyProfiles().
        if (v.typeId() == QMetaType::QString) p->activeProfile = v.toString();
        else p->activeProfile.reset();
        applyProfiles();
    });
}

void DesktopPower::applyProfiles() {
    bool lowPower = false;
    for (const auto& p : m_profiles) {
        if (!p->activeProfile) continue;
        // The first name with an answer decides alone: "balanced" there outweighs "power-saver"
        // under the second name. If the first is absent, "power-saver" under the second turns the
        // mode on.
        lowPower = *p->activeProfile == kPowerSaver;
        break;
    }
    if (lowPower == m_lowPower) return;
    m_lowPower = lowPower;
    powerStateDidChange.emit();
}

bool DesktopPower::hasEveryAnswer() const {
    if (!m_managerAnswered) return false;
    // Without UPower nothing else will answer.
    if (!m_answers) return true;
    // With no devices listed all_of is true, so a machine without batteries still completes its
    // round.
    return m_enumerated && m_displayAnswered && std::all_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->answered; });
}

// Called after every UPower answer; it returns early until the round is complete. It then builds a
// full Reading from the working members and swaps it in as a whole, so the getters, which look
// only at m_published, cannot mix old and new values.
void DesktopPower::publish() {
    if (!hasEveryAnswer()) return;
    Reading next;
    next.answers = m_answers;
    next.onBattery = m_answers && m_onBattery;
    next.timeToEmpty = m_answers ? m_timeToEmpty : 0;
    for (const auto& d : m_devices) {
        if (!m_answers || !d->source) continue;
        next.sources.push_back(*d->source);
        // UPower says for the whole system whether it runs on batteries.
        next.sources.back().powerSourceState = m_onBattery ? batteryPower : acPower;
    }
    // Many property changes do not alter what is exposed here, and an equal reading emits nothing.
    if (next == m_published) return;
    m_published = std::move(next);
    powerSourcesDidChange.emit();
}

// ---- Permissions

namespace {
const QString kBlueZ = "org.bluez";
}

DesktopPermissions::DesktopPermissions(const DesktopEvents& events) : m_events(events) {
    m_accessibilityChanges = std::make_unique<DBusSignal>(Bus::session, "org.a11y.Bus", "/org/a11y/bus", kProperties.toStdString(),
                                                          "PropertiesChanged", [this] { readAccessibility(); });
    m_bluetoothConnect = whenConnected(Bus::system, [this](const QDBusConnection& bus) {
        auto* watcher = new QDBusServiceWatcher(kBlueZ, bus, QDBusServiceWatcher::WatchForOwnerChange);
        m_bluetoothWatcher.reset(watcher);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watcher,
                         [this](const QString&, const QString&, const QString& owner) {
                             // Whatever the old owner's read would say is void. The state goes
                             // back to undetermined first, and stays there if BlueZ left without a
                             // successor.
                             m_bluetoothRead.cancel();
                             m_bluetooth = BluetoothAuthorization::notDetermined;
                             if (!owner.isEmpty()) readBluetooth();
                         });
    });
    readAccessibility();
    readBluetooth();
}

DesktopPermissions::~DesktopPermissions() = default;

void DesktopPermissions::readAccessibility() {
    // A value that does not convert to true, including an invalid one, leaves the process reported
    // as not trusted.
    m_accessibilityRead = readProperty(Bus::session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled",
                                       [this](const QVariant& v) { m_accessibility = v.toBool(); });
}

void DesktopPermissions::readBluetooth() {
    // Allowed when BlueZ answers; denied only when the bus refuses us; not determined while it is absent.
    auto call = QDBusMessage::createMethodCall(kBlueZ, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    // Only the kind of reply matters, not the objects it lists: a machine with BlueZ but no
    // adapter still counts as allowed.
    m_bluetoothRead = callAsync(Bus::system, call, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage) m_bluetooth = BluetoothAuthorization::allowedAlways;
        else if (reply.errorName() == "org.freedesktop.DBus.Error.AccessDenied") m_bluetooth = BluetoothAuthorization::denied;
        else m_bluetooth = BluetoothAuthorization::notDetermined;
    });
}

bool DesktopPermissions::preflightScreenCaptureAccess() const { return x11::display() != nullptr; }

bool DesktopPermissions::preflightListenEventAccess() const { return m_events.hasRawInput(); }

// One readable video node is enough: with video0 unreadable and video1 readable the result is
// authorized. Nodes that exist but cannot be read mean denied. No node at all, or a /dev that
// cannot be opened, means restricted.
CameraAuthorizationStatus DesktopPermissions::cameraAuthorizationStatus() const {
    std::error_code ec;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (name.rfind("video", 0) != 0) continue;
        any = true;
        if (access(entry.path().c_str(), R_OK) == 0) return CameraAuthorizationStatus::authorized;
    }
    return any ? CameraAuthorizationStatus::denied : CameraAuthorizationStatus::restricted;
}

void DesktopPermissions::requestCameraAccess(std::function<void(bool)> completion) {
    const bool granted = cameraAuthorizationStatus() == CameraAuthorizationStatus::authorized;
    // No prompt is shown. The answer is fixed at the time of the call and handed to the main queue
    // instead of being delivered from inside this function. An empty completion is accepted.
    if (completion) MainQueue::shared().async([completion = std::move(completion), granted] { completion(granted); });
}

BluetoothAuthorization DesktopPermissions::bluetoothAuthorization() const {
    return m_bluetooth;
}

namespace {
std::filesystem::path autostartEntry() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_CONFIG_HOME is treated like an unset one. With HOME=/home/u the entry is then
    // /home/u/.config/autostart/tarnwick.desktop.
    const std::filesystem::path base = config && *config ? std::filesystem::path(config)
                                                        : std::filesystem::path(home ? home : "") / ".config";
    return base / "autostart" / "tarnwick.desktop";
}
}

std::filesystem::path DesktopPermissions::registrationRecord(const std::string& plistName) {
    // The existence of this file is the registration: status() tests only for it, and its contents
    // are not read here.
    return Paths::applicationSupport() / "Tarnwick" / "Services" / plistName;
}

namespace {
std::optional<std::filesystem::path> ownExecutable() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::nullopt;
    // readlink adds no terminating zero, so the returned length bounds the string.
    return std::filesystem::path(std::string(self, std::size_t(n)));
}

// Ends the daemon of ours that listens at `socket`: the listener's credentials name its process.
void endListeningDaemon(const std::filesystem::path& socket) {
    // A refused connection means that nobody listens, so there is nothing to end.
    auto connected = localSocket::connectTo(socket, true);
    if (!connected) return;
    const auto peer = localSocket::peerOf(connected.value());
    close(connected.value());
    // The signal is sent only if the listener runs as the same user and from our executable. The
    // pid comparison keeps the application from ending itself when it is the one serving the
    // socket.
    if (peer && peer->uid == geteuid() && peer->pid != getpid() && localSocket::runsOurExecutable(peer->pid))
        kill(peer->pid, SIGTERM);
}
}

namespace {
// Keeps our end of a tied child's socket open for as long as the child runs, and reaps the child when it ends.
void reapWhenEnded(TiedChild child) {
    // A pidfd becomes readable when its process ends, so the run loop can wait for this one child
    // without a SIGCHLD handler.
    const int pidfd = int(syscall(SYS_pidfd_open, child.pid, 0));
    if (pidfd < 0) return;  // our end stays open until we end, and the ended child waits to be reaped
    // The callback must remove its own watch, but the id is known only once watchFd has returned.
    // The shared cell carries it into the callback.
    auto watch = std::make_shared<RunLoop::Id>(0);
    *watch = RunLoop::main().watchFd(pidfd, fdReadable | fdHangup, [watch, pidfd, child](unsigned) {
        int status = 0;
        // WNOHANG keeps the main loop from blocking: if the child has not ended yet, the watch
        // stays and a later wake-up tries again.
        if (waitpid(child.pid, &status, WNOHANG) != child.pid) return;
        // Unwatched before the descriptor is closed, since a closed number can be reused by
        // another file while the loop still watches it.
        RunLoop::main().unwatchFd(std::exchange(*watch, 0));
        close(pidfd);
        // The lambda's copy of child kept this descriptor known until now; it is closed only after
        // the child has been reaped.
        close(child.ourEnd);
    });
}
}

// A connection that succeeds is proof enough, so it is closed without any exchange. The result
// here is always true or false, never empty.
std::optional<bool> DesktopPermissions::lookUpMachService(const std::string& name) const {
    auto connected = localSocket::connectTo(localSocket::servicePath(name), true);
    if (!connected) return false;
    close(connected.value());
    return true;
}

AppServiceStatus DesktopPermissions::status(const AppService& service) const {
    std::error_code ec;
    if (service.kind == AppService::Kind::daemon) {
        // Only daemons introduced through defineDaemon() are known. For those, the answer reflects
        // the record on disk, not whether the process is running.
        if (!m_daemons.count(service.plistName)) return AppServiceStatus::notFound;
        return std::filesystem::exists(registrationRecord(service.plistName), ec) ? AppServiceStatus::enabled
                                                                                  : AppServiceStatus::notRegistered;
    }
    return std::filesystem::exists(autostartEntry(), ec) ? AppServiceStatus::enabled : AppServiceStatus::notRegistered;
}

Status DesktopPermissions::registerService(const AppService& service) {
    // Needed by both branches: the daemon is started from this path, and the login entry is
    // derived from it.
    const auto self = ownExecutable();
    if (!self) return Error("tarnwick.service", 2, "The application could not be found.");
    std::error_code ec;
    if (service.kind == AppService::Kind::daemon) {
        const auto daemon = m_daemons.find(service.plistName);
        if (daemon == m_daemons.end()) return Error("tarnwick.service", 1, "The service could not be found.");
        const auto record = registrationRecord(service.plistName);
        if (auto made = Paths::ensurePrivateDirectory(record.parent_path()); !made) return made.error();
        if (auto written = files::writeAtomically(record, self->string() + "\n", 0600); !written) return written.error();
        // Nobody else starts it here: the registration does, unless one already answers.
        if (lookUpMachService(daemon->second.machService) == true) return {};
        // Reached only when nothing answered on the service's socket, so registering twice does
        // not start a second daemon beside a running one.
        DetachedLaunch launch;
        launch.executable = *self;
        launch.arguments = daemon->second.arguments;
        // Tied to us: it ends when we do, and we reap it when it ends first.
        auto started = launchTiedChild(launch);
        if (!started) return started.error();
        reapWhenEnded(started.value());
        return {};
    }
    const auto entry = autostartEntry();
    // Errors of this call and the next are not returned; the write of the entry below decides the
    // result.
    std::filesystem::create_directories(entry.parent_path(), ec);
    std::filesystem::permissions(entry.parent_path(), std::filesystem::perms::owner_all, ec);
    // Not the version folder the program runs from: an update replaces it, and the next login starts the new one.
    const std::string text = "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=\""
        + FeedSoftwareUpdates::launchPath(*self).string() + "\"\nX-GNOME-Autostart-enabled=true\n";
    // Written whole and private from the start, never readable by others for a moment.
    if (!files::writeAtomically(entry, text, 0600)) return Error("tarnwick.service", 3, "The login item could not be written.");
    return {};
}

Status DesktopPermissions::unregisterService(const AppService& service) {
    std::error_code ec;
    if (service.kind == AppService::Kind::daemon) {
        const auto daemon = m_daemons.find(service.plistName);
        if (daemon == m_daemons.end()) return Error("tarnwick.service", 1, "The service could not be found.");
        // remove() gives false both for a missing record and for a failed deletion, and both are
        // reported as not registered. The daemon is left alone in that case.
        if (!std::filesystem::remove(registrationRecord(service.plistName), ec))
            return Error("tarnwick.service", 4, "The service is not registered.");
        // Found through its socket and not through a stored pid, so a daemon that this instance
        // did not start is ended as well.
        endListeningDaemon(localSocket::servicePath(daemon->second.machService));
        return {};
    }
    // The outcome is ignored, so removing a login item that does not exist succeeds.
    std::filesystem::remove(autostartEntry(), ec);
    return {};
}

}

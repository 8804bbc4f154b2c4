#include "Platform/Desktop/DesktopSystem.hpp"

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMimeData>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Foundation/Paths.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/DBusSignal.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/X11.hpp"

namespace tarnwick::platform::desktop {

namespace {

constexpr int kDBusTimeoutMs = 500;

// A property read over D-Bus; an invalid variant when the service is not there.
QVariant property(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& name) {
    if (!bus.isConnected()) return {};
    auto call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool hasOwner(const QDBusConnection& bus, const QString& name) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

}

// ---- Appearance

DesktopAppearance::DesktopAppearance() {
    read();
    m_changes = std::make_unique<DBusSignal>(DBusSignal::Bus::session, "org.freedesktop.portal.Desktop",
                                             "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                             "SettingChanged", [this] {
                                                 const auto before = m_appearance;
                                                 const auto accent = m_accent;
                                                 read();
                                                 if (m_appearance != before) didChangeEffectiveAppearance.emit(m_appearance);
                                                 if (!(m_accent == accent)) didChangeAccentColor.emit(m_accent);
                                             });
}

DesktopAppearance::~DesktopAppearance() = default;

void DesktopAppearance::read() {
    // The portal's default blue unless the desktop names an accent.
    m_accent = Color { 0, 0.478, 1, 1 };
    m_appearance = AppearanceName::aqua;
    auto readSetting = [](const char* key) { return readPortalValue("org.freedesktop.appearance", key); };
    // 1 is "prefer dark".
    if (readSetting("color-scheme").toUInt() == 1) m_appearance = AppearanceName::darkAqua;
    const QVariant accent = readSetting("accent-color");
    if (accent.canConvert<QDBusArgument>()) {
        double r = -1, g = -1, b = -1;
        const QDBusArgument arg = accent.value<QDBusArgument>();
        arg.beginStructure();
        arg >> r >> g >> b;
        arg.endStructure();
        if (r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1) m_accent = Color { r, g, b, 1 };
    }
}

// ---- Session

namespace {
const QString kLogin1 = "org.freedesktop.login1";
const QString kSessionPath = "/org/freedesktop/login1/session/auto";
const QString kSessionInterface = "org.freedesktop.login1.Session";
}

DesktopSession::DesktopSession() {
    read();
    auto changed = [this] {
        const bool was = m_locked;
        read();
        if (m_locked != was) (m_locked ? screenIsLocked : screenIsUnlocked).emit();
    };
    m_changes.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::system, kLogin1.toStdString(), kSessionPath.toStdString(),
                                                     "org.freedesktop.DBus.Properties", "PropertiesChanged", changed));
    m_changes.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::session, "org.freedesktop.ScreenSaver",
                                                     "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                     "ActiveChanged", changed));
}

DesktopSession::~DesktopSession() = default;

void DesktopSession::read() {
    const auto system = QDBusConnection::systemBus();
    const QVariant locked = property(system, kLogin1, kSessionPath, kSessionInterface, "LockedHint");
    if (locked.isValid()) {
        m_locked = locked.toBool();
        const QVariant active = property(system, kLogin1, kSessionPath, kSessionInterface, "Active");
        m_active = !active.isValid() || active.toBool();
        return;
    }
    auto session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return;
    auto call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                               "org.freedesktop.ScreenSaver", "GetActive");
    const QDBusMessage reply = session.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) m_locked = reply.arguments().first().toBool();
}

// ---- Power

namespace {
const QString kUPower = "org.freedesktop.UPower";
const QString kUPowerDevice = "org.freedesktop.UPower.Device";
constexpr unsigned kBattery = 2, kUps = 3;
constexpr unsigned kCharging = 1, kFullyCharged = 4, kPendingCharge = 5;

std::vector<QString> upowerDevices() {
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {};
    auto call = QDBusMessage::createMethodCall(kUPower, "/org/freedesktop/UPower", kUPower, "EnumerateDevices");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    std::vector<QString> paths;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusObjectPath p;
        arg >> p;
        paths.push_back(p.path());
    }
    arg.endArray();
    return paths;
}
}

DesktopPower::DesktopPower() {
    read();
    auto changed = [this] {
        const auto before = m_sources;
        const bool onBattery = m_onBattery;
        read();
        if (m_sources != before || m_onBattery != onBattery) powerSourcesDidChange.emit();
    };
    m_changes.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::system, kUPower.toStdString(), "/org/freedesktop/UPower",
                                                     "org.freedesktop.DBus.Properties", "PropertiesChanged", changed));
    for (const auto& path : upowerDevices())
        m_changes.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::system, kUPower.toStdString(), path.toStdString(),
                                                         "org.freedesktop.DBus.Properties", "PropertiesChanged", changed));
}

DesktopPower::~DesktopPower() = default;

void DesktopPower::read() {
    const auto bus = QDBusConnection::systemBus();
    m_sources.clear();
    m_onBattery = property(bus, kUPower, "/org/freedesktop/UPower", kUPower, "OnBattery").toBool();
    for (const auto& path : upowerDevices()) {
        auto get = [&](const char* name) { return property(bus, kUPower, path, kUPowerDevice, name); };
        const unsigned type = get("Type").toUInt();
        if (type != kBattery && type != kUps) continue;
        if (!get("PowerSupply").toBool() && type == kBattery) continue;  // a mouse's or a phone's battery
        PowerSource s;
        s.type = type == kUps ? "UPS" : "InternalBattery";
        s.name = get("Model").toString().toStdString();
        if (s.name.empty()) s.name = path.section('/', -1).toStdString();
        s.isPresent = get("IsPresent").toBool();
        s.currentCapacity = int(std::lround(get("Percentage").toDouble()));
        s.maxCapacity = 100;
        const unsigned state = get("State").toUInt();
        s.isCharging = state == kCharging;
        s.isCharged = state == kFullyCharged || (state == kPendingCharge && s.currentCapacity >= 100);
        const qlonglong empty = get("TimeToEmpty").toLongLong(), full = get("TimeToFull").toLongLong();
        if (empty > 0) s.timeToEmpty = int(empty / 60);
        if (full > 0) s.timeToFullCharge = int(full / 60);
        m_sources.push_back(std::move(s));
    }
}

// ---- Permissions

bool DesktopPermissions::isProcessTrusted() const {
    return property(QDBusConnection::sessionBus(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled").toBool();
}

bool DesktopPermissions::preflightScreenCaptureAccess() const { return x11::display() != nullptr; }

bool DesktopPermissions::preflightListenEventAccess() const { return m_events.hasRawInput(); }

CameraAuthorizationStatus DesktopPermissions::cameraAuthorizationStatus() const {
    std::error_code ec;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        any = true;
        if (access(entry.path().c_str(), R_OK) == 0) return CameraAuthorizationStatus::authorized;
    }
    return any ? CameraAuthorizationStatus::denied : CameraAuthorizationStatus::restricted;
}

void DesktopPermissions::requestCameraAccess(std::function<void(bool)> completion) {
    const bool granted = cameraAuthorizationStatus() == CameraAuthorizationStatus::authorized;
    if (completion) MainQueue::shared().async([completion = std::move(completion), granted] { completion(granted); });
}

BluetoothAuthorization DesktopPermissions::bluetoothAuthorization() const {
    return hasOwner(QDBusConnection::systemBus(), "org.bluez") ? BluetoothAuthorization::allowedAlways
                                                                 : BluetoothAuthorization::denied;
}

namespace {
std::filesystem::path autostartEntry() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = config && *config ? std::filesystem::path(config)
                                                        : std::filesystem::path(home ? home : "") / ".config";
    return base / "autostart" / "tarnwick.desktop";
}
}

AppServiceStatus DesktopPermissions::status(const AppService& service) const {
    if (service.kind != AppService::Kind::mainApp) return AppServiceStatus::notFound;
    std::error_code ec;
    return std::filesystem::exists(autostartEntry(), ec) ? AppServiceStatus::enabled : AppServiceStatus::notRegistered;
}

Status DesktopPermissions::registerService(const AppService& service) {
    if (service.kind != AppService::Kind::mainApp) return Error("tarnwick.service", 1, "The service could not be found.");
    const auto entry = autostartEntry();
    std::error_code ec;
    std::filesystem::create_directories(entry.parent_path(), ec);
    std::filesystem::permissions(entry.parent_path(), std::filesystem::perms::owner_all, ec);
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return Error("tarnwick.service", 2, "The application could not be found.");
    std::ofstream out(entry, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=\"" << std::string(self, std::size_t(n))
        << "\"\nX-GNOME-Autostart-enabled=true\n";
    out.close();
    std::filesystem::permissions(entry, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    if (!out) return Error("tarnwick.service", 3, "The login item could not be written.");
    return {};
}

Status DesktopPermissions::unregisterService(const AppService& service) {
    if (service.kind != AppService::Kind::mainApp) return Error("tarnwick.service", 1, "The service could not be found.");
    std::error_code ec;
    std::filesystem::remove(autostartEntry(), ec);
    return {};
}

// ---- Pasteboard

namespace {

// Pasteboard types and the MIME types of the X11 clipboard; other types pass by their own name.
struct TypeName {
    std::string_view type;
    const char* mime;
};
constexpr TypeName kTypes[] = {
    { pasteboardType::string, "text/plain;charset=utf-8" },
    { pasteboardType::fileURL, "text/uri-list" },
    { pasteboardType::png, "image/png" },
    { pasteboardType::tiff, "image/tiff" },
    { pasteboardType::concealed, "x-kde-passwordManagerHint" },
};

QString mimeOf(std::string_view type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.mime;
    return QString::fromUtf8(type.data(), qsizetype(type.size()));
}

std::string typeOf(const QString& mime) {
    for (const auto& t : kTypes)
        if (mime == t.mime) return std::string(t.type);
    if (mime == "text/plain" || mime == "UTF8_STRING") return std::string(pasteboardType::string);
    return mime.toStdString();
}

}

DesktopPasteboard::DesktopPasteboard() : m_context(std::make_unique<QObject>()) {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, m_context.get(), [this] {
        if (m_writing) return;
        ++m_changeCount;
        m_written.clear();
    });
}

DesktopPasteboard::~DesktopPasteboard() = default;

std::vector<PasteboardItem> DesktopPasteboard::pasteboardItems() const {
    if (QGuiApplication::clipboard()->ownsClipboard() && !m_written.empty()) return m_written;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || data->formats().isEmpty()) return {};
    PasteboardItem item;
    for (const QString& mime : data->formats()) {
        const std::string type = typeOf(mime);
        if (item.data.count(type)) continue;
        const QByteArray bytes = type == pasteboardType::string ? data->text().toUtf8() : data->data(mime);
        item.setData(type, Bytes(bytes.begin(), bytes.end()));
    }
    return { item };
}

std::int64_t DesktopPasteboard::clearContents() {
    m_writing = true;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_writing = false;
    m_written.clear();
    return ++m_changeCount;
}

bool DesktopPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
    // The X11 clipboard holds one item: the first written after a clear.
    if (items.empty()) return false;
    if (!m_written.empty() && QGuiApplication::clipboard()->ownsClipboard()) {
        m_written.insert(m_written.end(), items.begin(), items.end());
        return true;
    }
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : items.front().data) {
        const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        if (type == pasteboardType::string) data->setText(QString::fromUtf8(raw));
        else data->setData(mimeOf(type), raw);
    }
    m_writing = true;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    m_written.insert(m_written.end(), items.begin(), items.end());
    return true;
}

}

#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <sys/types.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace tarnwick::test {

// A dbus-daemon of the test's own; address() is empty when it could not start. Set DBUS_SYSTEM_BUS_ADDRESS
// (or the session's) to it before the test program first opens that bus: Qt keeps one connection a process.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid { 0 };
    std::string m_address;
};

// UPower's manager (`manager`), its display device (`display`) and its devices (`devices`), answering from
// them; replies to device reads are held `holdSeconds`. Owns the name until `leave`.
class FakeUPower final : public QDBusVirtualObject {
public:
    static constexpr const char* root = "/org/freedesktop/UPower";
    static constexpr const char* displayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
    explicit FakeUPower(const QString& address);
    ~FakeUPower() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;

    void signal(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments);
    // Sets one property of an object of ours and says so as UPower does.
    void change(const QString& path, const QString& name, const QVariant& value);
    void leave();

    QDBusConnection bus;
    QVariantMap manager { { "OnBattery", true }, { "DaemonVersion", "1.90.0" } };
    QVariantMap display { { "Type", 2u }, { "IsPresent", true }, { "TimeToEmpty", qlonglong(0) } };
    std::map<QString, QVariantMap> devices;
    double holdSeconds { 0 };
    std::vector<std::string> calls;
};

// power-profiles-daemon under one of its names (`net.hadess.PowerProfiles`, or
// `org.freedesktop.UPower.PowerProfiles` in newer versions), its path and interface spelled alike.
class FakePowerProfiles final : public QDBusVirtualObject {
public:
    FakePowerProfiles(const QString& address, const QString& service, QString activeProfile);
    ~FakePowerProfiles() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;

    // Switches the profile and says so.
    void setActiveProfile(const QString& profile);

    QDBusConnection bus;
    QString service, path;
    QString activeProfile;
};

// The desktop's file chooser portal (`org.freedesktop.portal.Desktop`): answers OpenFile as `mode` says,
// with `uris`, and records what it was asked and which requests were closed.
class FakeFileChooser final : public QDBusVirtualObject {
public:
    enum class Mode { answer, answerBeforeReply, cancel, hold };
    static constexpr const char* root = "/org/freedesktop/portal/desktop";
    explicit FakeFileChooser(const QString& address);
    ~FakeFileChooser() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;
    // The Response of the last request.
    void respond(uint code, const QStringList& chosen);

    QDBusConnection bus;
    Mode mode { Mode::answer };
    QStringList uris;
    QString parent, title, requestPath;
    QVariantMap options;
    int calls { 0 };
    std::vector<QString> closed;
};

// The file manager's org.freedesktop.FileManager1 on the bus at `address`: records the URIs of each
// ShowItems and answers it.
class FakeFileManager final : public QDBusVirtualObject {
public:
    explicit FakeFileManager(const QString& address);
    ~FakeFileManager() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;

    QDBusConnection bus;
    std::vector<QStringList> shown;
};

// A freedesktop notification server (org.freedesktop.Notifications) on the bus at `address`: records each
// Notify with its hints and answers a new identifier, or the error `failWith` when it is set. It owns the
// name from `claim` (called by the constructor) until `leave`, so a test can hand the name to another fake.
class FakeNotificationServer final : public QDBusVirtualObject {
public:
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* service = "org.freedesktop.Notifications";
    struct Notification {
        QString appName;
        uint replacesID { 0 };
        QString summary, body;
        QVariantMap hints;
        int expireTimeout { 0 };
        uint id { 0 };
    };
    // `name` tells apart the connections of several fakes in one test.
    explicit FakeNotificationServer(const QString& address, const QString& name = "fake-notifications");
    ~FakeNotificationServer() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;
    bool claim();
    void leave();

    QDBusConnection bus;
    QString connectionName;
    std::vector<Notification> notifications;
    std::vector<uint> closed;
    QString failWith;
    uint nextID { 1 };
};

// ModemManager with one modem that takes voice calls (`modem`) and the calls the test adds, each a Call
// object with State, Direction and Number, answering Accept and Hangup as a modem does (recorded in
// `accepted` and `hungUp`). Owns its name from construction.
class FakeModemManager final : public QDBusVirtualObject {
public:
    static constexpr const char* root = "/org/freedesktop/ModemManager1";
    static constexpr const char* modem = "/org/freedesktop/ModemManager1/Modem/0";
    explicit FakeModemManager(const QString& address);
    ~FakeModemManager() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;

    // A call rings in (state 3, incoming) or one changes state; each says so as ModemManager does.
    QString addIncomingCall(const QString& number);
    void setCallState(const QString& path, int state);
    void deleteCall(const QString& path);
    // The modem goes away with its calls.
    void removeModem();

    QDBusConnection bus;
    bool hasModem { true };
    std::map<QString, QVariantMap> calls;
    std::vector<QString> accepted;
    std::vector<QString> hungUp;
    int nextCall { 1 };
};

// logind (`org.freedesktop.login1`): the manager at `root` and the test's one session at `sessionPath`, which
// also answers at ".../session/auto" as logind resolves it for the caller; the session's signals go out on
// its own path only, as logind sends them. The manager answers GetSession and GetSessionByPID with the
// session's path (refused while `findsSession` is false) and Inhibit by handing out the write end of a fresh
// pipe, recording the request ("what who why mode"; the test keeps each read end in `readEnds` to see the
// hold closed). The session answers Get and GetAll from `sessionProperties` and SetBrightness, recorded as
// "subsystem name value" (refused while `refusesBrightness`). Owns its name from construction.
class FakeLogind final : public QDBusVirtualObject {
public:
    static constexpr const char* root = "/org/freedesktop/login1";
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/_3";
    static constexpr const char* autoPath = "/org/freedesktop/login1/session/auto";
    static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
    explicit FakeLogind(const QString& address);
    ~FakeLogind() override;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;
    // Whether every copy of the write end handed out for the hold at `index` is closed.
    bool isClosed(std::size_t index) const;

    // The session's Lock and Unlock signals (what `loginctl lock-session` and `unlock-session` send).
    void lock();
    void unlock();
    // Sets a session property and announces it with PropertiesChanged.
    void changeSession(const QString& name, const QVariant& value);
    // The manager's PrepareForSleep with its PreparingForSleep property.
    void prepareForSleep(bool starting);

    QDBusConnection bus;
    std::vector<std::string> inhibitions;
    std::vector<int> readEnds;
    QVariantMap sessionProperties { { "LockedHint", false }, { "Active", true } };
    bool preparingForSleep { false };
    bool findsSession { true };
    bool refusesBrightness { false };
    std::vector<std::string> brightnessCalls;
    // Reads of the session's properties answered (on the bus's thread).
    std::atomic<int> sessionReads { 0 };
};

}

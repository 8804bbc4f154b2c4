/*
 * Offers an intent registry's shortcuts, entity queries and intents as D-Bus methods, and holds
 * the command-line client that calls one of them. Once the session bus is connected, the object is
 * exported and the bus name requested. An incoming call first has its sender's uid looked up on
 * the bus, and is then dispatched by member name and signature to the registry. These steps finish
 * in callbacks that may run after the object has gone, so they hold a weak pointer and test it
 * before touching members. The client takes a separate, blocking route over a connection of its
 * own.
 */
#include "Platform/Desktop/DBusIntents.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QMap>

#include <cstring>
#include <iostream>
#include <ostream>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Intents.hpp"

// One entity on the bus, (identifier, title).
struct TarnwickIntentEntityWire {
    QString id, title;
};
// The macro has to stand at global scope, which is why the wire types are outside the namespace.
// Their stream operators sit beside them so that Qt's templates find them by argument type.
Q_DECLARE_METATYPE(TarnwickIntentEntityWire)
// One shortcut on the bus, (intent, short title, symbol, phrases).
struct TarnwickAppShortcutWire {
    QString intent, shortTitle, systemImageName;
    QStringList phrases;
};
Q_DECLARE_METATYPE(TarnwickAppShortcutWire)
using TarnwickIntentArgumentsWire = QMap<QString, QString>;

// The order of the fields is the wire format: two strings in one structure give "(ss)". The
// reading operator must take them in the same order.
QDBusArgument& operator<<(QDBusArgument& a, const TarnwickIntentEntityWire& e) {
    a.beginStructure();
    a << e.id << e.title;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, TarnwickIntentEntityWire& e) {
    a.beginStructure();
    a >> e.id >> e.title;
    a.endStructure();
    return a;
}
// Gives "(sssas)", the element type the introspection text states for Shortcuts; a field added
// here changes that signature.
QDBusArgument& operator<<(QDBusArgument& a, const TarnwickAppShortcutWire& s) {
    a.beginStructure();
    a << s.intent << s.shortTitle << s.systemImageName << s.phrases;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, TarnwickAppShortcutWire& s) {
    a.beginStructure();
    a >> s.intent >> s.shortTitle >> s.systemImageName >> s.phrases;
    a.endStructure();
    return a;
}

namespace tarnwick::platform::desktop {

namespace {

const Logger intentsLog { "com.tarnwick.intents", "bus" };
constexpr const char* applicationName = "Tarnwick";

// Qt can marshal a custom type only after it is registered, and the lists need registering as well
// as their elements. The static's initializer runs once, so the exporting object and the
// command-line client can both call this.
void registerIntentWireTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<TarnwickIntentEntityWire>();
        qDBusRegisterMetaType<QList<TarnwickIntentEntityWire>>();
        qDBusRegisterMetaType<TarnwickAppShortcutWire>();
        qDBusRegisterMetaType<QList<TarnwickAppShortcutWire>>();
        qDBusRegisterMetaType<TarnwickIntentArgumentsWire>();
        return true;
    }();
    (void)once;
}

// This text only describes the methods. answer() compares names and signatures on its own, so a
// changed argument has to be changed in both places.
const char* const introspection = R"xml(  <interface name="com.tarnwick.Tarnwick.Intents1">
    <method name="Shortcuts"><arg direction="out" type="a(sssas)"/></method>
    <method name="Suggested"><arg name="entityType" direction="in" type="s"/><arg direction="out" type="a(ss)"/></method>
    <method name="Entities"><arg name="entityType" direction="in" type="s"/><arg name="identifiers" direction="in" type="as"/><arg direction="out" type="a(ss)"/></method>
    <method name="Search"><arg name="entityType" direction="in" type="s"/><arg name="text" direction="in" type="s"/><arg direction="out" type="a(ss)"/></method>
    <method name="Perform"><arg name="intent" direction="in" type="s"/><arg name="parameters" direction="in" type="a{ss}"/><arg direction="out" type="s"/></method>
  </interface>
)xml";

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, since an empty pattern
// matches at every position and the loop would not end.
std::string replacingAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

// Keeps the order of the entities. An empty vector still becomes a typed empty list, so the reply
// keeps the signature "a(ss)".
QVariant entitiesWire(const std::vector<IntentEntity>& entities) {
    QList<TarnwickIntentEntityWire> out;
    for (const auto& e : entities) out.push_back({ QString::fromStdString(e.id), QString::fromStdString(e.title) });
    return QVariant::fromValue(out);
}

}

// An unknown caller is refused like a foreign one. With owner 1000, only 1000 passes; 0 (root) and
// no value do not.
bool intentCallerAllowed(std::optional<uid_t> caller, uid_t owner) { return caller && *caller == owner; }

class DBusIntentsObject final : public QDBusVirtualObject {
public:
    DBusIntentsObject(IntentRegistry& registry, uid_t owner) : m_registry(registry), m_owner(owner) {}
    ~DBusIntentsObject() override { *m_alive = false; }

    QString introspect(const QString&) const override { return QString::fromUtf8(introspection); }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override;

    void exportOn(const QDBusConnection& bus);
    void leave();

    std::optional<QDBusConnection> bus;
    bool exported { false };
    bool ownsName { false };

private:
    void answer(const QDBusMessage& m, const QDBusConnection& connection);
    void reply(const QDBusConnection& connection, const QDBusMessage& m, const QVariant& value);

    // Held by reference: the registry must outlive this object.
    IntentRegistry& m_registry;
    uid_t m_owner;
    // Callbacks keep a weak pointer to this. It expires with the object, which tells them that
    // `this` can no longer be used.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// Without a connection `bus` stays empty, which later makes leave() do nothing. The object is
// registered before the name is requested, so a caller that finds the name finds the object too.
void DBusIntentsObject::exportOn(const QDBusConnection& connection) {
    if (!connection.isConnected()) {
        intentsLog.error("No session bus: the intents are not offered");
        return;
    }
    registerIntentWireTypes();
    bus = connection;
    exported = bus->registerVirtualObject(DBusIntents::objectPath, this);
    if (!exported) intentsLog.error("Could not export {}", DBusIntents::objectPath);
    // Queued behind an instance that still holds the name; it passes to us when that one leaves.
    auto request = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName");
    // Flags of 0 ask for plain queueing: the present holder is not replaced, and this instance
    // does not offer to be replaced.
    request << QString::fromLatin1(DBusIntents::busName) << 0u;
    auto* w = new QDBusPendingCallWatcher(bus->asyncCall(request));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [this, alive = std::weak_ptr<bool>(m_alive)](QDBusPendingCallWatcher* f) {
        f->deleteLater();
        const QDBusMessage r = f->reply();
        if (alive.expired()) return;
        if (r.type() == QDBusMessage::ErrorMessage) {
            intentsLog.error("Could not own {}: {}", DBusIntents::busName, r.errorMessage().toStdString());
            return;
        }
        // 1 primary owner, 4 already the owner; 2 queued.
        const uint result = r.arguments().value(0).toUInt();
        // A reply without arguments reads as 0 and so counts as not owning the name.
        ownsName = result == 1 || result == 4;
    });
}

// Runs before the object is destroyed. The release is sent without waiting for its answer, and it
// also gives up a place in the queue if the name was never obtained.
void DBusIntentsObject::leave() {
    if (!bus) return;
    if (exported) bus->unregisterObject(DBusIntents::objectPath);
    auto release = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName");
    release << QString::fromLatin1(DBusIntents::busName);
    bus->send(release);
    exported = ownsName = false;
}

bool DBusIntentsObject::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    // Returning false leaves the message to Qt's own handling, introspection for example. D-Bus
    // lets a caller omit the interface, so an empty one is accepted below.
    if (m.type() != QDBusMessage::MethodCallMessage || m.path() != DBusIntents::objectPath) return false;
    if (!m.interface().isEmpty() && m.interface() != DBusIntents::interfaceName) return false;
    // The answer comes after this function has returned, so Qt must not reply by itself; the
    // callback sends either the refusal or the result.
    m.setDelayedReply(true);
    // The bus, not the caller, says who is calling; nothing is answered before it has.
    auto ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "GetConnectionUnixUser");
    // For a received message, service() is the sender's unique connection name, which the bus
    // assigns.
    ask << m.service();
    auto* w = new QDBusPendingCallWatcher(connection.asyncCall(ask, kDBusReplyTimeoutMs));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w,
                     [this, alive = std::weak_ptr<bool>(m_alive), m, connection](QDBusPendingCallWatcher* f) {
                         f->deleteLater();
                         const QDBusMessage r = f->reply();
                         if (alive.expired()) return;
                         std::optional<uid_t> caller;
                         // An error or a timeout leaves `caller` empty, and the check below then
                         // refuses the call.
                         if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()) caller = r.arguments().first().toUInt();
                         if (!intentCallerAllowed(caller, m_owner)) {
                             intentsLog.error("Refused {} from a caller of another user", m.member().toStdString());
                             connection.send(m.createErrorReply(DBusIntents::accessDenied, "Only this user may call Tarnwick's intents."));
                             return;
                         }
                         answer(m, connection);
                     });
    return true;
}

void DBusIntentsObject::reply(const QDBusConnection& connection, const QDBusMessage& m, const QVariant& value) {
    connection.send(m.createReply(value));
}

// Reached only after the uid check. Each branch tests the signature as well as the name, so the
// args it indexes exist and have the expected types.
void DBusIntentsObject::answer(const QDBusMessage& m, const QDBusConnection& connection) {
    const QString member = m.member();
    const QString signature = m.signature();
    const auto args = m.arguments();
    auto alive = std::weak_ptr<bool>(m_alive);
    // Shared by the three entity queries. It copies the message and connection so that it can
    // still reply after answer() has returned; a failed query becomes InvalidArgs with the
    // registry's message.
    auto entitiesDone = [this, alive, m, connection](Result<std::vector<IntentEntity>> result) {
        if (alive.expired()) return;
        if (!result)
            connection.send(m.createErrorReply(DBusIntents::invalidArgs, QString::fromStdString(result.error().message)));
        else
            reply(connection, m, entitiesWire(result.value()));
    };
    if (member == "Shortcuts" && signature.isEmpty()) {
        QList<TarnwickAppShortcutWire> out;
        for (const auto& s : m_registry.appShortcuts()) {
            TarnwickAppShortcutWire wire { QString::fromStdString(s.intent), QString::fromStdString(s.shortTitle),
                                           QString::fromStdString(s.systemImageName), {} };
            // "Search in ${applicationName}" goes out as "Search in Tarnwick", so callers never
            // see the placeholder.
            for (const auto& p : s.phrases) wire.phrases << QString::fromStdString(replacingAll(p, "${applicationName}", applicationName));
            out.push_back(std::move(wire));
        }
        reply(connection, m, QVariant::fromValue(out));
    } else if (member == "Suggested" && signature == "s") {
        m_registry.suggested(args[0].toString().toStdString(), entitiesDone);
    } else if (member == "Entities" && signature == "sas") {
        std::vector<std::string> ids;
        for (const auto& id : args[1].toStringList()) ids.push_back(id.toStdString());
        m_registry.entities(args[0].toString().toStdString(), std::move(ids), entitiesDone);
    } else if (member == "Search" && signature == "ss") {
        m_registry.search(args[0].toString().toStdString(), args[1].toString().toStdString(), entitiesDone);
    } else if (member == "Perform" && signature == "sa{ss}") {
        IntentArguments arguments;
        // Qt delivers a dictionary as an undecoded QDBusArgument, unlike the string list above, so
        // it needs the cast to the registered map type.
        const auto wire = qdbus_cast<TarnwickIntentArgumentsWire>(args[1]);
        for (auto it = wire.begin(); it != wire.end(); ++it) arguments[it.key().toStdString()] = it.value().toStdString();
        m_registry.perform(args[0].toString().toStdString(), std::move(arguments), [this, alive, m, connection](Result<std::string> result) {
            if (alive.expired()) return;
            if (!result)
                connection.send(m.createErrorReply(DBusIntents::invalidArgs, QString::fromStdString(result.error().message)));
            else
                reply(connection, m, QString::fromStdString(result.value()));
        });
    } else {
        // A known name with the wrong arguments ends here too: Search with one string answers "No
        // method Search(s) in com.tarnwick.Tarnwick.Intents1".
        connection.send(m.createErrorReply(QDBusError::UnknownMethod,
                                           QStringLiteral("No method %1(%2) in %3").arg(member, signature, DBusIntents::interfaceName)));
    }
}

DBusIntents::DBusIntents(IntentRegistry& registry, uid_t owner) : m_object(std::make_unique<DBusIntentsObject>(registry, owner)) {
    // If the bus is already connected, the callback runs inside this constructor, so m_object has
    // to exist before whenConnected is called.
    m_waiting = whenConnected(DBusSignal::Bus::session, [this](const QDBusConnection& c) { m_object->exportOn(c); });
}

DBusIntents::~DBusIntents() { m_object->leave(); }

bool DBusIntents::isExported() const { return m_object->exported; }

bool DBusIntents::ownsName() const { return m_object->ownsName; }

// Returns the process's exit status: 0 once a reply is printed, 1 for bad usage, no bus or an
// error reply.
int runIntentCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, int timeoutMs) {
    if (words.empty()) {
        err << "Usage: tarnwick --intent NAME [KEY=VALUE ...]\n";
        return 1;
    }
    registerIntentWireTypes();
    TarnwickIntentArgumentsWire parameters;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Splits at the first '=': "note=a=b" gives key "note" and value "a=b", and "note=" an
        // empty value. "note" and "=x" are rejected. When a key is repeated, the last value wins.
        const auto equals = words[i].find('=');
        if (equals == std::string::npos || equals == 0) {
            err << "Parameters are KEY=VALUE, not \"" << words[i] << "\".\n";
            return 1;
        }
        parameters.insert(QString::fromStdString(words[i].substr(0, equals)), QString::fromStdString(words[i].substr(equals + 1)));
    }
    if (!sessionNamesItsBus()) {
        err << "There is no session bus, so no running Tarnwick to ask.\n";
        return 1;
    }
    const QString connectionName = QStringLiteral("tarnwick-intent-command");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    const auto finish = [&](int status) {
        // Qt closes a connection only when its last handle is gone, so `bus` lets go of it before
        // the name is disconnected.
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connectionName);
        return status;
    };
    if (!bus.isConnected()) {
        err << "Could not reach the session bus: " << bus.lastError().message().toStdString() << "\n";
        return finish(1);
    }
    auto call = QDBusMessage::createMethodCall(DBusIntents::busName, DBusIntents::objectPath, DBusIntents::interfaceName, "Perform");
    // Keeps the bus from launching a service to answer; the command is meant for an instance that
    // already runs.
    call.setAutoStartService(false);
    call << QString::fromStdString(words[0]) << QVariant::fromValue(parameters);
    const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        out << answer.arguments().value(0).toString().toStdString() << "\n";
        return finish(0);
    }
    const QString name = answer.errorName();
    // Both names mean that nobody holds the bus name. Other errors, a timeout or a refusal among
    // them, are printed with name and message.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        err << "Tarnwick is not running.\n";
    else
        err << name.toStdString() << ": " << answer.errorMessage().toStdString() << "\n";
    return finish(1);
}

// Words up to and including the flag are dropped: "tarnwick --intent AddNote title=Milk" leaves
// "AddNote" and "title=Milk". Without the flag the list is empty and the usage line is printed.
int runIntentCommand(int argc, char** argv) {
    std::vector<std::string> words;
    bool after = false;
    for (int i = 1; i < argc; ++i) {
        if (after)
            words.emplace_back(argv[i]);
        else
            after = std::strcmp(argv[i], DBusIntents::commandLineFlag) == 0;
    }
    // Made after the words are copied, because Qt may remove arguments it recognizes from argv.
    QCoreApplication app(argc, argv);
    return runIntentCommand(words, std::cout, std::cerr);
}

}

#include "Platform/Desktop/AtspiMenuReader.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>

#include "Platform/Desktop/AtspiTypes.hpp"
#include "Platform/Desktop/DBusRead.hpp"

namespace tarnwick::platform::desktop {

QDBusArgument& operator<<(QDBusArgument& a, const AtspiObjectReference& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, AtspiObjectReference& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const AtspiActionDescription& d) {
    a.beginStructure();
    a << d.name << d.description << d.keyBinding;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, AtspiActionDescription& d) {
    a.beginStructure();
    a >> d.name >> d.description >> d.keyBinding;
    a.endStructure();
    return a;
}

void registerAtspiTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<AtspiObjectReference>();
        qDBusRegisterMetaType<AtspiObjectReferences>();
        qDBusRegisterMetaType<AtspiActionDescription>();
        qDBusRegisterMetaType<AtspiActionDescriptions>();
    });
}

namespace {

namespace AXError = AccessibilityError;

const QString kAtspiAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAtspiAction = QStringLiteral("org.a11y.atspi.Action");
const QString kAtspiRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kAtspiRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int kDefaultMenuTimeoutMs = 6000;
// How far below an application's accessible its menu bar is looked for, and how many accessibles at most.
constexpr int kMenuBarDepth = 5;
constexpr int kMenuBarBudget = 200;

struct AtspiMenuElement final : AccessibilityElement {
    QString service, path;
    std::int32_t processIdentifier { 0 };
    std::optional<unsigned> parentRole;
    std::atomic<int> timeoutMs { kDefaultMenuTimeoutMs };
    std::atomic<int> knownRole { -1 };
};

AtspiMenuElement* menuElement(const AccessibilityElementRef& e) { return dynamic_cast<AtspiMenuElement*>(e.get()); }

std::shared_ptr<AtspiMenuElement> makeMenuElement(const AtspiObjectReference& r, std::int32_t pid, std::optional<unsigned> parentRole,
                                                  int timeoutMs) {
    auto e = std::make_shared<AtspiMenuElement>();
    e->service = r.service;
    e->path = r.path.path();
    e->processIdentifier = pid;
    e->parentRole = parentRole;
    e->timeoutMs = timeoutMs;
    return e;
}

int timeoutFromSeconds(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return kDefaultMenuTimeoutMs;
    return int(std::clamp(seconds * 1000, 1.0, 600000.0));
}

// The read's error as the accessibility codes say it.
std::int32_t errorCodeOf(const QDBusMessage& reply) {
    const QString e = reply.errorName();
    if (e == "org.freedesktop.DBus.Error.NoReply" || e == "org.freedesktop.DBus.Error.Timeout" || e == "org.freedesktop.DBus.Error.TimedOut"
        || e == "org.freedesktop.DBus.Error.Disconnected")
        return AXError::cannotComplete;
    if (e == "org.freedesktop.DBus.Error.ServiceUnknown" || e == "org.freedesktop.DBus.Error.UnknownObject"
        || e == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return AXError::invalidElement;
    if (e == "org.freedesktop.DBus.Error.UnknownMethod" || e == "org.freedesktop.DBus.Error.UnknownInterface"
        || e == "org.freedesktop.DBus.Error.UnknownProperty" || e == "org.freedesktop.DBus.Error.InvalidArgs")
        return AXError::attributeUnsupported;
    return AXError::failure;
}

bool answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty(); }

std::vector<unsigned> uintList(const QVariant& v) {
    std::vector<unsigned> out;
    if (v.canConvert<QDBusArgument>()) {
        const auto list = qdbus_cast<QList<uint>>(v.value<QDBusArgument>());
        out.assign(list.begin(), list.end());
    } else {
        for (const auto& item : v.toList()) out.push_back(item.toUInt());
    }
    return out;
}

bool hasState(const std::vector<unsigned>& words, unsigned state) {
    const std::size_t word = state / 32;
    return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

std::optional<std::string> askSessionForAccessibilityBus() {
    if (!sessionNamesItsBus()) return std::nullopt;
    const QDBusConnection session = connection(DBusSignal::Bus::session);
    if (!session.isConnected()) return std::nullopt;
    const auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const QDBusMessage reply = session.call(call, QDBus::Block, 3000);
    if (!answered(reply)) return std::nullopt;
    const std::string address = reply.arguments().first().toString().toStdString();
    if (address.empty()) return std::nullopt;
    return address;
}

std::atomic<int> readerCount { 0 };

}

struct AtspiMenuReader::Bus {
    QString name;

    ~Bus() { QDBusConnection::disconnectFromBus(name); }
    QDBusConnection connection() const { return QDBusConnection(name); }
};

namespace {

QDBusMessage atspiCall(const QDBusConnection& c, const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& arguments, int timeoutMs) {
    auto m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(arguments);
    return c.call(m, QDBus::Block, timeoutMs);
}

}

AtspiMenuReader::AtspiMenuReader(std::function<std::optional<std::string>()> busAddress)
    : m_busAddress(busAddress ? std::move(busAddress) : std::function<std::optional<std::string>()>(askSessionForAccessibilityBus)) {
    // Qt's connection registry and the types, made on the thread that makes the reader, before any reading thread.
    (void)QDBusConnection(QStringLiteral("tarnwick.no-session-bus"));
    registerAtspiTypes();
}

AtspiMenuReader::~AtspiMenuReader() = default;

bool AtspiMenuReader::owns(const AccessibilityElementRef& element) { return menuElement(element) != nullptr; }

std::string AtspiMenuReader::menuRole(unsigned role, std::optional<unsigned> parentRole) {
    namespace R = AtspiRole;
    const bool menuLike = role == R::menu || role == R::popupMenu;
    const bool itemLike = role == R::menuItem || role == R::checkMenuItem || role == R::radioMenuItem;
    if (role == R::menuBar) return "AXMenuBar";
    if (parentRole == R::menuBar && (menuLike || itemLike)) return "AXMenuBarItem";
    // A menu inside a menu is a submenu's item, its children the submenu's items.
    if (menuLike) return parentRole == R::menu || parentRole == R::popupMenu ? "AXMenuItem" : "AXMenu";
    if (itemLike) return "AXMenuItem";
    return "AXUnknown";
}

AccessibilityValue AtspiMenuReader::menuBar(std::int32_t pid, double timeoutSeconds) {
    const int timeoutMs = timeoutFromSeconds(timeoutSeconds);
    std::unique_lock lock(m_lock);
    if (m_bus && !m_bus->connection().isConnected()) m_bus.reset();
    if (!m_bus) {
        const auto address = m_busAddress();
        if (!address) return AccessibilityValue::failed(AXError::noValue);
        auto bus = std::make_unique<Bus>();
        bus->name = QStringLiteral("tarnwick.atspi-menus.%1").arg(++readerCount);
        if (!QDBusConnection::connectToBus(QString::fromStdString(*address), bus->name).isConnected())
            return AccessibilityValue::failed(AXError::noValue);
        m_bus = std::move(bus);
    }
    const QDBusConnection bus = m_bus->connection();
    const auto call = [&](const QString& service, const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments = {}) { return atspiCall(bus, service, path, interface, method, arguments, timeoutMs); };
    const QDBusMessage apps = call(kAtspiRegistry, kAtspiRoot, kAtspiAccessible, "GetChildren");
    if (!answered(apps)) return AccessibilityValue::failed(errorCodeOf(apps) == AXError::cannotComplete ? AXError::cannotComplete : AXError::noValue);
    std::optional<AtspiObjectReference> application;
    for (const auto& app : qdbus_cast<AtspiObjectReferences>(apps.arguments().first())) {
        const std::string key = app.service.toStdString();
        auto known = m_processOfConnection.find(key);
        if (known == m_processOfConnection.end()) {
            const QDBusMessage owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                            { app.service });
            if (!answered(owner)) continue;
            known = m_processOfConnection.emplace(key, owner.arguments().first().toUInt()).first;
        }
        if (std::int32_t(known->second) == pid) {
            application = app;
            break;
        }
    }
    lock.unlock();
    if (!application) return AccessibilityValue::failed(AXError::noValue);

    // Breadth first from the application, its active window's subtree first.
    struct Visit {
        AtspiObjectReference ref;
        int depth;
    };
    std::deque<Visit> queue;
    const QDBusMessage windows = call(application->service, application->path.path(), kAtspiAccessible, "GetChildren");
    if (!answered(windows)) return AccessibilityValue::failed(errorCodeOf(windows) == AXError::cannotComplete ? AXError::cannotComplete : AXError::noValue);
    for (const auto& w : qdbus_cast<AtspiObjectReferences>(windows.arguments().first())) {
        const QDBusMessage state = call(w.service, w.path.path(), kAtspiAccessible, "GetState");
        const bool active = answered(state) && hasState(uintList(state.arguments().first()), AtspiState::active);
        if (active) queue.push_front({ w, 1 });
        else queue.push_back({ w, 1 });
    }
    int budget = kMenuBarBudget;
    bool timedOut = false;
    while (!queue.empty() && budget-- > 0) {
        const Visit v = queue.front();
        queue.pop_front();
        const QDBusMessage role = call(v.ref.service, v.ref.path.path(), kAtspiAccessible, "GetRole");
        if (!answered(role)) {
            timedOut = timedOut || errorCodeOf(role) == AXError::cannotComplete;
            continue;
        }
        const unsigned r = role.arguments().first().toUInt();
        if (r == AtspiRole::menuBar) {
            auto e = makeMenuElement(v.ref, pid, std::nullopt, timeoutMs);
            e->knownRole = int(r);
            return { AccessibilityElementRef(e) };
        }
        // Menus and items hold no menu bar; nor does a tree deeper than a window's usual layout.
        if (v.depth >= kMenuBarDepth || AtspiMenuReader::menuRole(r, std::nullopt) != "AXUnknown") continue;
        const QDBusMessage kids = call(v.ref.service, v.ref.path.path(), kAtspiAccessible, "GetChildren");
        if (!answered(kids)) continue;
        for (const auto& k : qdbus_cast<AtspiObjectReferences>(kids.arguments().first())) queue.push_back({ k, v.depth + 1 });
    }
    return AccessibilityValue::failed(timedOut ? AXError::cannotComplete : AXError::noValue);
}

void AtspiMenuReader::setMessagingTimeout(const AccessibilityElementRef& element, double seconds) {
    if (auto* e = menuElement(element)) e->timeoutMs = timeoutFromSeconds(seconds);
}

namespace {

// The reads of one element, on the reader's connection.
struct AtspiElementReads {
    const AtspiMenuElement& e;
    QDBusConnection c;

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {}) const {
        return atspiCall(c, e.service, e.path, interface, method, arguments, e.timeoutMs);
    }
    QDBusMessage property(const QString& interface, const QString& name) const { return call(kProperties, "Get", { interface, name }); }
    std::variant<unsigned, std::int32_t> role() const {
        if (const int known = e.knownRole; known >= 0) return unsigned(known);
        const QDBusMessage r = call(kAtspiAccessible, "GetRole");
        if (!answered(r)) return errorCodeOf(r);
        const unsigned role = r.arguments().first().toUInt();
        const_cast<AtspiMenuElement&>(e).knownRole = int(role);
        return role;
    }
};

}

AccessibilityValue AtspiMenuReader::attributeValue(const AccessibilityElementRef& element, const std::string& attribute) {
    auto* e = menuElement(element);
    if (!e) return AccessibilityValue::failed(AXError::illegalArgument);
    std::unique_lock lock(m_lock);
    if (!m_bus) return AccessibilityValue::failed(AXError::invalidElement);
    const AtspiElementReads reads { *e, m_bus->connection() };
    lock.unlock();
    if (attribute == "AXRole") {
        const auto role = reads.role();
        if (const auto* code = std::get_if<std::int32_t>(&role)) return AccessibilityValue::failed(*code);
        return { menuRole(std::get<unsigned>(role), e->parentRole) };
    }
    if (attribute == "AXTitle") {
        const QDBusMessage r = reads.property(kAtspiAccessible, "Name");
        if (!answered(r)) return AccessibilityValue::failed(errorCodeOf(r));
        return { unwrap(r.arguments().first()).toString().toStdString() };
    }
    if (attribute == "AXEnabled") {
        const QDBusMessage r = reads.call(kAtspiAccessible, "GetState");
        if (!answered(r)) return AccessibilityValue::failed(errorCodeOf(r));
        return { hasState(uintList(r.arguments().first()), AtspiState::enabled) };
    }
    if (attribute == "AXChildren") {
        const auto role = reads.role();
        if (const auto* code = std::get_if<std::int32_t>(&role)) return AccessibilityValue::failed(*code);
        const QDBusMessage r = reads.call(kAtspiAccessible, "GetChildren");
        if (!answered(r)) return AccessibilityValue::failed(errorCodeOf(r));
        std::vector<AccessibilityElementRef> children;
        for (const auto& k : qdbus_cast<AtspiObjectReferences>(r.arguments().first()))
            children.push_back(makeMenuElement(k, e->processIdentifier, std::get<unsigned>(role), e->timeoutMs));
        return { std::move(children) };
    }
    return AccessibilityValue::failed(AXError::attributeUnsupported);
}

std::optional<std::vector<std::string>> AtspiMenuReader::attributeNames(const AccessibilityElementRef& element) {
    if (!menuElement(element)) return std::nullopt;
    return std::vector<std::string> { "AXRole", "AXTitle", "AXEnabled", "AXChildren" };
}

AccessibilityValue AtspiMenuReader::attributeValueCount(const AccessibilityElementRef& element, const std::string& attribute) {
    auto* e = menuElement(element);
    if (!e) return AccessibilityValue::failed(AXError::illegalArgument);
    if (attribute != "AXChildren") {
        const auto all = attributeValue(element, attribute);
        return all.isNothing() ? all : AccessibilityValue::failed(AXError::illegalArgument);
    }
    std::unique_lock lock(m_lock);
    if (!m_bus) return AccessibilityValue::failed(AXError::invalidElement);
    const AtspiElementReads reads { *e, m_bus->connection() };
    lock.unlock();
    const QDBusMessage r = reads.property(kAtspiAccessible, "ChildCount");
    if (!answered(r)) return AccessibilityValue::failed(errorCodeOf(r));
    return { double(std::max(0, unwrap(r.arguments().first()).toInt())) };
}

AccessibilityValue AtspiMenuReader::attributeValues(const AccessibilityElementRef& element, const std::string& attribute, long index,
                                                    long maximum) {
    const auto all = attributeValue(element, attribute);
    const auto* list = all.elements();
    if (!list) return all.isNothing() ? all : AccessibilityValue::failed(AXError::illegalArgument);
    std::vector<AccessibilityElementRef> range;
    for (long i = std::max(0L, index); i < long(list->size()) && long(range.size()) < maximum; ++i) range.push_back((*list)[std::size_t(i)]);
    return { std::move(range) };
}

std::optional<std::vector<std::string>> AtspiMenuReader::actionNames(const AccessibilityElementRef& element) {
    auto* e = menuElement(element);
    if (!e) return std::nullopt;
    std::unique_lock lock(m_lock);
    if (!m_bus) return std::nullopt;
    const AtspiElementReads reads { *e, m_bus->connection() };
    lock.unlock();
    const QDBusMessage r = reads.property(kAtspiAction, "NActions");
    if (!answered(r)) {
        // An accessible without the action interface has no actions; one that did not answer is unknown.
        if (errorCodeOf(r) == AXError::attributeUnsupported) return std::vector<std::string> {};
        return std::nullopt;
    }
    if (unwrap(r.arguments().first()).toInt() > 0) return std::vector<std::string> { "AXPress" };
    return std::vector<std::string> {};
}

std::int32_t AtspiMenuReader::performAction(const AccessibilityElementRef& element, const std::string& action) {
    auto* e = menuElement(element);
    if (!e) return AXError::illegalArgument;
    if (action != "AXPress") return AXError::actionUnsupported;
    std::unique_lock lock(m_lock);
    if (!m_bus) return AXError::invalidElement;
    const AtspiElementReads reads { *e, m_bus->connection() };
    lock.unlock();
    const QDBusMessage listed = reads.call(kAtspiAction, "GetActions");
    if (!answered(listed)) {
        const auto code = errorCodeOf(listed);
        return code == AXError::attributeUnsupported ? AXError::actionUnsupported : code;
    }
    const auto actions = qdbus_cast<AtspiActionDescriptions>(listed.arguments().first());
    if (actions.isEmpty()) return AXError::actionUnsupported;
    // The toolkits name a menu item's press "click", "press", "activate" or "toggle"; else the first.
    int chosen = 0;
    for (int i = 0; i < actions.size(); ++i) {
        const QString name = actions[i].name.toLower();
        if (name == "click" || name == "press" || name == "activate" || name == "toggle") {
            chosen = i;
            break;
        }
    }
    const QDBusMessage done = reads.call(kAtspiAction, "DoAction", { chosen });
    if (!answered(done)) {
        const auto code = errorCodeOf(done);
        return code == AXError::attributeUnsupported ? AXError::actionUnsupported : code;
    }
    return done.arguments().first().toBool() ? 0 : AXError::failure;
}

bool AtspiMenuReader::isEqual(const AccessibilityElementRef& a, const AccessibilityElementRef& b) const {
    const auto *x = menuElement(a), *y = menuElement(b);
    if (!x || !y) return a == b;
    return x->service == y->service && x->path == y->path;
}

std::optional<std::int32_t> AtspiMenuReader::processIdentifier(const AccessibilityElementRef& element) const {
    const auto* e = menuElement(element);
    if (!e) return std::nullopt;
    return e->processIdentifier;
}

}

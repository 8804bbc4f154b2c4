/*
 * Shows notifications through the desktop's notification service on the session bus. Settings,
 * authorization and new requests all first ask the bus whether that service has an owner. An
 * accepted request waits in m_scheduled under its identifier until a short timer sends it, and can
 * be withdrawn until then. Bus calls under way are kept in m_calls by number, and callbacks check
 * the m_alive token before they touch the object.
 */
#include "Platform/Desktop/DesktopUserNotifications.hpp"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "Platform/Desktop/DBusRead.hpp"

namespace tarnwick::platform::desktop {

// The run loop is kept by reference, so it must outlive this object.
DesktopUserNotifications::DesktopUserNotifications(RunLoop& loop, std::string applicationIdentifier,
                                                   std::string applicationName)
    : m_loop(loop), m_applicationIdentifier(std::move(applicationIdentifier)),
      m_applicationName(std::move(applicationName)) {}

DesktopUserNotifications::~DesktopUserNotifications() = default;

// An error or an empty reply counts as no server, so the callback receives false rather than an
// error.
void DesktopUserNotifications::whenServerKnown(std::function<void(bool)> done) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "NameHasOwner");
    call << QString::fromLatin1(serviceName);
    const std::uint64_t id = m_nextCall++;
    std::weak_ptr<int> alive = m_alive;
    m_calls[id] = callAsync(DBusSignal::Bus::session, call, [this, alive, id, done = std::move(done)](const QDBusMessage& reply) {
        if (alive.expired()) return;
        const bool owned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toBool();
        // Copied out, and the entry erased in a later turn of the loop, so that the running
        // callback does not depend on storage that is being freed. Nothing of this object is used
        // after the callback, which may therefore destroy it.
        auto callback = done;
        m_loop.post([this, alive, id] {
            if (!alive.expired()) m_calls.erase(id);
        });
        callback(owned);
    });
}

void DesktopUserNotifications::notificationSettings(std::function<void(NotificationSettings)> completion) {
    whenServerKnown([completion = std::move(completion)](bool owned) {
        // There is no permission to query here: a running server stands for authorization, and
        // without one the default settings are returned.
        if (owned) completion({ NotificationAuthorizationStatus::authorized, true, NotificationAlertStyle::banner });
        else completion({});
    });
}

void DesktopUserNotifications::requestAuthorization(std::function<void(bool, std::optional<std::string>)> completion) {
    whenServerKnown([completion = std::move(completion)](bool owned) {
        if (owned) completion(true, std::nullopt);
        else completion(false, std::string(noServerMessage));
    });
}

void DesktopUserNotifications::add(const NotificationRequest& request,
                                   std::function<void(std::optional<std::string>)> completion) {
    std::weak_ptr<int> alive = m_alive;
    whenServerKnown([this, alive, request, completion = std::move(completion)](bool owned) {
        if (alive.expired()) return;
        if (!owned) {
            completion(std::string(noServerMessage));
            return;
        }
        auto scheduled = std::make_unique<Scheduled>();
        scheduled->request = request;
        scheduled->timer = Timer::scheduled(m_loop, deliveryDelay, false, 0, [this, identifier = request.identifier] {
            // Found again by identifier, so a request withdrawn in the meantime is not sent.
            const auto it = m_scheduled.find(identifier);
            if (it == m_scheduled.end()) return;
            send(it->second->request);
            // The entry holds this timer: let it go after the callback has returned.
            std::shared_ptr<Scheduled> done(it->second.release());
            m_scheduled.erase(it);
            m_loop.post([done] {});
        }, RunLoopMode::common);
        // A request with the same identifier takes the place of one still waiting.
        m_scheduled[request.identifier] = std::move(scheduled);
        // Reports that the request was scheduled, not that it was shown.
        completion(std::nullopt);
    });
}

void DesktopUserNotifications::removePendingRequests(const std::vector<std::string>& identifiers) {
    // Identifiers that are not waiting are ignored, and a notification already sent stays on
    // screen.
    for (const auto& identifier : identifiers) m_scheduled.erase(identifier);
}

void DesktopUserNotifications::send(const NotificationRequest& request) {
    auto call = QDBusMessage::createMethodCall(serviceName, "/org/freedesktop/Notifications", serviceName, "Notify");
    const QVariantMap hints {
        { "desktop-entry", QString::fromStdString(m_applicationIdentifier) },
        { requestIdentifierHint, QString::fromStdString(request.identifier) },
    };
    // The order and exact types follow the Notify signature, hence the explicit uint and int. The
    // 0 asks for a new notification instead of replacing one, and -1 leaves the display time to
    // the server.
    call << QString::fromStdString(m_applicationName) << uint(0) << QString() << QString::fromStdString(request.title)
         << QString::fromStdString(request.body) << QStringList() << hints << int(-1);
    const std::uint64_t id = m_nextCall++;
    std::weak_ptr<int> alive = m_alive;
    // The reply is not examined; it only releases the entry kept for the call.
    m_calls[id] = callAsync(DBusSignal::Bus::session, call, [this, alive, id](const QDBusMessage&) {
        if (alive.expired()) return;
        m_loop.post([this, alive, id] {
            if (!alive.expired()) m_calls.erase(id);
        });
    });
}

}

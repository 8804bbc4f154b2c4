/*
 * Runs a location request as a chain of asynchronous D-Bus calls: GetClient, a signal
 * subscription, two property writes, Start, then two reads once the client reports a location.
 * Each answer starts the next step and keeps its token in the shared request, so cancelling the
 * request ends the chain wherever it stands. Callbacks hold a weak handle to the manager and the
 * request's id, and an answer that outlives either is dropped. Success, refusal and timeout all
 * end in `finish`, which clears the request before it tells the caller.
 */
#include "Platform/Desktop/GeoClueLocation.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/DBusSignal.hpp"
#include "Platform/Weather.hpp"

namespace tarnwick::platform::desktop {

namespace {
constexpr const char* service = "org.freedesktop.GeoClue2";
constexpr const char* managerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* managerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* clientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* locationInterface = "org.freedesktop.GeoClue2.Location";
constexpr auto bus = DBusSignal::Bus::system;

Error locationError(const char* text, LocationErrorCode code = LocationErrorCode::locationUnknown) {
    return Error(locationErrorDomain, long(code), text);
}

// The value is wrapped in a QDBusVariant because Properties.Set takes a variant as its third
// argument; unwrapped it would be sent as its own plain type and the signature would not match.
QDBusMessage setProperty(const QString& path, const QString& name, const QVariant& value) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Set");
    m << QString(clientInterface) << name << QVariant::fromValue(QDBusVariant(value));
    return m;
}

bool failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

// The sentence for a refused or failed call: GeoClue absent, or refusing.
Error callError(const QDBusMessage& reply) {
    // `errorString` of an error type gives its D-Bus name, so names are compared here, not
    // messages. An absent service, a lost bus, no reply or an unknown object read as not running;
    // any other error counts as denied.
    const QString name = reply.errorName();
    if (name == QDBusError::errorString(QDBusError::ServiceUnknown) || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
        name == QDBusError::errorString(QDBusError::Disconnected) || name == QDBusError::errorString(QDBusError::NoReply) ||
        name == QDBusError::errorString(QDBusError::UnknownObject))
        return locationError(GeoClueLocationManager::notRunningText);
    return locationError(GeoClueLocationManager::refusedText, LocationErrorCode::denied);
}

}

// One request's steps; the calls and the signal go with it.
struct GeoClueLocationManager::Request {
    std::uint64_t id { 0 };
    // Empty until GetClient has answered; `stopUpdatingLocation` sends Stop only when it is set.
    QString clientPath;
    // Holds the current step of the setup chain, each step replacing the one before; `read` does
    // the same for the two property reads.
    Cancellable call;
    Cancellable read;
    WorkItem limit;
    std::unique_ptr<DBusSignal> updated;
    bool started { false };
};

GeoClueLocationManager::GeoClueLocationManager(bool enabled, double timeLimit, std::string desktopId)
    : m_enabled(enabled), m_timeLimit(timeLimit), m_desktopId(std::move(desktopId)) {}

GeoClueLocationManager::~GeoClueLocationManager() { stopUpdatingLocation(); }

void GeoClueLocationManager::requestLocation() {
    // A new request replaces a pending one, whose callbacks then fail the id test and report
    // nothing.
    stopUpdatingLocation();
    const std::uint64_t id = m_nextId++;
    const std::weak_ptr<GeoClueLocationManager*> weak = m_alive;
    if (!m_enabled) {
        // The failure is queued, not called from here, so the caller has returned from
        // `requestLocation` before its handler runs.
        MainQueue::shared().async([weak] {
            if (auto m = weak.lock(); m && (*m)->didFailWithError) (*m)->didFailWithError(weatherNotConfiguredError());
        });
        return;
    }
    auto request = std::make_shared<Request>();
    request->id = id;
    m_request = request;
    // One limit spans the whole chain, from GetClient to the last read, and also ends a request
    // whose steps stall without an error.
    request->limit = MainQueue::shared().after(m_timeLimit, [weak, id] {
        if (auto m = weak.lock()) (*m)->finish(id, std::nullopt, locationError(silentText));
    });
    const QDBusMessage getClient = QDBusMessage::createMethodCall(service, managerPath, managerInterface, "GetClient");
    const std::string desktopId = m_desktopId;
    request->call = callAsync(bus, getClient, [weak, id, desktopId](const QDBusMessage& reply) {
        auto m = weak.lock();
        // The manager may live on with a newer request: if request 1 is replaced by request 2, a
        // late answer carrying id 1 stops here.
        if (!m || !(*m)->m_request || (*m)->m_request->id != id) return;
        if (failed(reply) || reply.arguments().isEmpty()) {
            (*m)->finish(id, std::nullopt, callError(reply));
            return;
        }
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
        auto& r = *(*m)->m_request;
        r.clientPath = path;
        // The first location arrives as a signal; its object is read afresh.
        r.updated = std::make_unique<DBusSignal>(bus, service, path.toStdString(), clientInterface, "LocationUpdated", [weak, id, path] {
            auto held = weak.lock();
            if (!held || !(*held)->m_request || (*held)->m_request->id != id) return;
            (*held)->m_request->read = readProperty(bus, service, path, clientInterface, "Location", [weak, id](const QVariant& value) {
                auto again = weak.lock();
                if (!again || !(*again)->m_request || (*again)->m_request->id != id) return;
                const QString locationPath = qvariant_cast<QDBusObjectPath>(value).path();
                // A path of "/" means the client has no location object yet; the request stays
                // open for a later signal or the time limit.
                if (locationPath.isEmpty() || locationPath == "/") return;
                (*again)->m_request->read = readAllProperties(bus, service, locationPath, locationInterface, [weak, id](const QVariantMap& p) {
                    // No id test is needed here, since `finish` makes it.
                    auto last = weak.lock();
                    if (!last) return;
                    if (!p.contains("Latitude") || !p.contains("Longitude")) return;
                    (*last)->finish(id, LocationCoordinate { p.value("Latitude").toDouble(), p.value("Longitude").toDouble() }, std::nullopt);
                });
            });
        });
        // The desktop id and the accuracy are set one after the other, and Start goes out only
        // when both were accepted; a failure at any step ends the request.
        r.call = callAsync(bus, setProperty(path, "DesktopId", QString::fromStdString(desktopId)), [weak, id, path](const QDBusMessage& set) {
            auto m2 = weak.lock();
            if (!m2 || !(*m2)->m_request || (*m2)->m_request->id != id) return;
            if (failed(set)) {
                (*m2)->finish(id, std::nullopt, callError(set));
                return;
            }
            (*m2)->m_request->call = callAsync(bus, setProperty(path, "RequestedAccuracyLevel", QVariant::fromValue(cityAccuracy)),
                                               [weak, id, path](const QDBusMessage& level) {
                auto m3 = weak.lock();
                if (!m3 || !(*m3)->m_request || (*m3)->m_request->id != id) return;
                if (failed(level)) {
                    (*m3)->finish(id, std::nullopt, callError(level));
                    return;
                }
                const QDBusMessage start = QDBusMessage::createMethodCall(service, path, clientInterface, "Start");
                (*m3)->m_request->call = callAsync(bus, start, [weak, id](const QDBusMessage& started) {
                    auto m4 = weak.lock();
                    if (!m4 || !(*m4)->m_request || (*m4)->m_request->id != id) return;
                    if (failed(started)) (*m4)->finish(id, std::nullopt, callError(started));
                    else (*m4)->m_request->started = true;
                });
            });
        });
    });
}

void GeoClueLocationManager::finish(std::uint64_t id, std::optional<LocationCoordinate> location, std::optional<Error> error) {
    // The first outcome wins: once a request is finished or replaced, a second call with its id
    // does nothing.
    if (!m_request || m_request->id != id) return;
    // The request is cleared before the handler runs, so a handler may call `requestLocation`
    // again without its new request being stopped here.
    stopUpdatingLocation();
    if (location) {
        if (didUpdateLocations) didUpdateLocations({ *location });
    } else if (error && didFailWithError) {
        didFailWithError(*error);
    }
}

void GeoClueLocationManager::stopUpdatingLocation() {
    // Taking the request out first makes a repeated call harmless and makes callbacks still under
    // way find no request. No handler is told; a stopped request ends silently.
    auto request = std::exchange(m_request, nullptr);
    if (!request) return;
    request->limit.cancel();
    request->call.cancel();
    request->read.cancel();
    request->updated.reset();
    if (!request->clientPath.isEmpty()) {
        // The client stops whether or not its start was answered; its answer is not awaited.
        const QDBusMessage stop = QDBusMessage::createMethodCall(service, request->clientPath, clientInterface, "Stop");
        // Sent at once on the connected bus; dropping the token only drops the answer.
        Cancellable sent = callAsync(bus, stop, [](const QDBusMessage&) {});
    }
}

}

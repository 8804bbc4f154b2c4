/*
 * Finds the session path with up to two chained calls to logind's manager, the second sent only
 * when the first gives no usable path. The returned token covers both calls, and the auto path
 * stands in when neither answers.
 */
#include "Platform/Desktop/LogindSessionPath.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <unistd.h>

#include <memory>

#include "Platform/Desktop/DBusRead.hpp"

namespace tarnwick::platform::desktop {

namespace {

QString sessionPathOf(const QDBusMessage& reply) {
    const QVariant path = firstArgument(reply);
    // A reply without an object path gives an empty string, which the caller takes as no answer.
    if (!path.canConvert<QDBusObjectPath>()) return {};
    const QString text = path.value<QDBusObjectPath>().path();
    return text.startsWith("/org/freedesktop/login1/session/") ? text : QString();
}

QDBusMessage managerCall(const QString& method, const QVariant& argument) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", method);
    // The variant's own type sets the D-Bus signature, so the process id is passed as uint:
    // GetSessionByPID takes an unsigned 32-bit number.
    call << argument;
    return call;
}

}  // namespace

Cancellable findLogindSessionPath(std::function<void(const QString& path)> done) {
    // The second call's token lives in the first one's answer; both go when the caller drops the token.
    auto second = std::make_shared<Cancellable>();
    Cancellable first = callAsync(DBusSignal::Bus::system, managerCall("GetSession", QString("auto")),
                                  [second, done](const QDBusMessage& reply) {
        if (const QString path = sessionPathOf(reply); !path.isEmpty()) return done(path);
        *second = callAsync(DBusSignal::Bus::system, managerCall("GetSessionByPID", QVariant::fromValue(uint(::getpid()))),
                            [done](const QDBusMessage& byPid) {
            const QString path = sessionPathOf(byPid);
            done(path.isEmpty() ? kLogindSessionAutoPath : path);
        });
    });
    // The second token is shared because it is filled in after this one is returned; cancelling
    // the first call alone would leave a fallback already under way.
    return Cancellable([first = std::make_shared<Cancellable>(std::move(first)), second] {
        first->cancel();
        second->cancel();
    });
}

}

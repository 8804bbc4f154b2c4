/*
 * Asks logind over the system bus to block idling and keeps the descriptor it answers with. One
 * number, taken when the call is sent, keys the pending call and then the hold, and reaches the
 * caller through the completion for use in release.
 */
#include "Platform/Desktop/LogindIdleInhibitor.hpp"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include "Platform/Desktop/DBusRead.hpp"

namespace tarnwick::platform::desktop {

// Defined here so that the header needs no Qt D-Bus types; the destructor is defaulted below,
// where unique_ptr can see the whole type.
struct LogindIdleInhibitor::Held {
    QDBusUnixFileDescriptor descriptor;
};

LogindIdleInhibitor::LogindIdleInhibitor() = default;
LogindIdleInhibitor::~LogindIdleInhibitor() = default;

void LogindIdleInhibitor::inhibit(const std::string& who, const std::string& why, Completion completion) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "Inhibit");
    call << QString("idle") << QString::fromStdString(who) << QString::fromStdString(why) << QString("block");
    // A failed call uses up its number too: if call 1 fails, the next hold is 2.
    const auto number = m_next++;
    m_calls[number] = callAsync(DBusSignal::Bus::system, call, [this, number, completion](const QDBusMessage& reply) {
        m_calls.erase(number);
        const auto arguments = reply.arguments();
        if (reply.type() != QDBusMessage::ReplyMessage || arguments.isEmpty()
            || !arguments.first().canConvert<QDBusUnixFileDescriptor>()) {
            if (completion) completion(std::nullopt);
            return;
        }
        auto held = std::make_unique<Held>();
        held->descriptor = arguments.first().value<QDBusUnixFileDescriptor>();
        // A reply may carry a descriptor that is not open; storing it would report a hold that
        // does not exist.
        if (!held->descriptor.isValid()) {
            if (completion) completion(std::nullopt);
            return;
        }
        m_held[number] = std::move(held);
        if (completion) completion(number);
    });
}

// Dropping the descriptor closes it, which ends logind's hold.
void LogindIdleInhibitor::release(std::uint32_t hold) { m_held.erase(hold); }

}

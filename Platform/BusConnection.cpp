/*
 * Drives an sd-bus connection from a run loop. A pass drains sd-bus until it reports no more work,
 * then sets the descriptor watch and timer that lead to the next pass; a kick posts one for a
 * later turn. Reply handlers run inside a pass and may destroy the connection, so the drain loop
 * and posted work check a weak reference before touching members.
 */
#include "Platform/BusConnection.hpp"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>
#include <utility>

namespace tarnwick::platform::desktop {

namespace {

double monotonicSeconds() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct PendingCall {
    BusConnection::ReplyHandler handler;
    int* counter;
};

int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* call = static_cast<PendingCall*>(userdata);
    auto handler = std::move(call->handler);
    call->handler = nullptr;
    // A timeout also arrives here, as an error reply made by sd-bus, so one test covers both
    // failures.
    if (handler) handler(sd_bus_message_is_method_error(reply, nullptr) ? nullptr : reply);
    return 0;
}

void destroyPending(void* userdata) {
    auto* call = static_cast<PendingCall*>(userdata);
    // Runs once for each call that was queued, when its slot goes, so the count also falls for
    // calls dropped unanswered.
    --*call->counter;
    delete call;
}

}

std::unique_ptr<BusConnection> BusConnection::open(RunLoop& loop, const std::string& address) {
    sd_bus* bus = nullptr;
    int r;
    if (address.empty()) {
        r = sd_bus_open_user(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
    }
    if (r < 0) {
        if (bus) sd_bus_close_unref(bus);
        return nullptr;
    }
    auto connection = std::unique_ptr<BusConnection>(new BusConnection(loop, bus));
    connection->kick();
    return connection;
}

BusConnection::BusConnection(RunLoop& loop, sd_bus* bus) : m_loop(loop), m_bus(bus) {}

BusConnection::~BusConnection() { close(); }

void BusConnection::close() {
    if (m_watch) m_loop.unwatchFd(m_watch);
    m_watch = 0;
    m_timeout.cancel();
    if (sd_bus* bus = std::exchange(m_bus, nullptr)) sd_bus_close_unref(bus);
}

bool BusConnection::callAsync(sd_bus_message* call, ReplyHandler handler, double timeoutSeconds) {
    if (!m_bus) return false;
    auto* pending = new PendingCall { std::move(handler), &m_pendingCalls };
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_async(m_bus, &slot, call, onReply, pending, std::uint64_t(timeoutSeconds * 1e6)) < 0) {
        // The destroy callback is not set yet, so the call is freed by hand and was never counted.
        delete pending;
        return false;
    }
    ++m_pendingCalls;
    // The bus owns the slot from here; the pending call goes with it, replied to or not.
    sd_bus_slot_set_destroy_callback(slot, destroyPending);
    // Must come before the unref: letting go of the last reference to a slot that is not floating
    // would cancel the call.
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    kick();
    return true;
}

void BusConnection::kick() {
    if (m_kickPosted || !m_bus) return;
    m_kickPosted = true;
    m_loop.post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock()) return;
        // Cleared before the pass, so a handler that queues a message during it can post another.
        m_kickPosted = false;
        process();
    });
}

void BusConnection::process() {
    if (!m_bus) return;
    auto alive = std::weak_ptr<int>(m_alive);
    int r;
    do {
        r = sd_bus_process(m_bus, nullptr);
        if (!alive.lock()) return;  // a handler destroyed this connection
    } while (r > 0 && m_bus);
    if (!m_bus) return;
    if (r < 0) {
        close();
        m_loop.post([this, alive] {
            if (!alive.lock() || !onClosed) return;
            auto closed = onClosed;  // the handler may destroy this connection
            closed();
        });
        return;
    }
    rearm();
}

void BusConnection::rearm() {
    const int events = sd_bus_get_events(m_bus);
    const int fd = sd_bus_get_fd(m_bus);
    if (events < 0 || fd < 0) return;
    // The watch is replaced only when the wanted events change; the initial -1 matches no valid
    // mask, so the first pass sets it.
    if (events != m_watchedEvents) {
        if (m_watch) m_loop.unwatchFd(m_watch);
        unsigned wanted = 0;
        if (events & POLLIN) wanted |= fdReadable;
        if (events & POLLOUT) wanted |= fdWritable;
        m_watch = m_loop.watchFd(fd, wanted, [this](unsigned) { process(); });
        m_watchedEvents = events;
    }
    m_timeout.cancel();
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(m_bus, &until) < 0 || until == UINT64_MAX) return;
    // sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds: 5000000 read at 4.2 s leaves
    // 0.8 s. A time already past, 0 included, becomes a kick.
    const double delay = double(until) / 1e6 - monotonicSeconds();
    if (delay <= 0) {
        kick();
        return;
    }
    m_timeout = MainQueue(m_loop).after(delay, [this] { process(); });
}

}

/*
 * Switches Low Power Mode by sending one byte to a per-user daemon over a local socket, and holds
 * the main routine of that daemon's process. setLowPowerMode picks its path from the registration
 * status: call the daemon, register it and then call, open Login Items, or answer false. Calls go
 * through exchange, which reduces a reply to applied, refused or unreachable. When a registered
 * daemon is unreachable, one repair per run follows: end an earlier copy, register again, call
 * again. The static flags that limit this are shared by all callers, without a lock.
 */
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "Foundation/LocalSocket.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SignalSource.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/LowPowerDaemon.hpp"

namespace tarnwick {

namespace {

const Logger& lowPowerLog() {
    static const Logger logger("com.tarnwick.power", "low-power-helper");
    return logger;
}

platform::Permissions& permissions() { return *platform::Services::current().permissions; }

using platform::AppServiceStatus;

// Posted rather than called in place, so a caller on the main thread finishes its own work before
// the completion runs. An empty completion is skipped.
void completeLater(const std::function<void(bool)>& completion, bool applied) {
    if (completion) MainQueue::shared().async([completion, applied] { completion(applied); });
}

// Login Items at most once per run; the caller gets false either way.
void openLoginItemsOnce(const std::function<void(bool)>& completion) {
    if (!LowPowerHelper::didOpenLoginItems) {
        LowPowerHelper::didOpenLoginItems = true;
        permissions().openLoginItemsSettings();
    }
    completeLater(completion, false);
}

// One call to the daemon: its socket, the byte asked for and the byte answered.
struct DaemonCall {
    int fd { -1 };
    RunLoop::Id watch { 0 };
    WorkItem limit;
    // Set once a reply or a closed connection has been handled. The watch can fire again before
    // the queued invalidate runs, and such a call is then ignored.
    bool answered { false };

    ~DaemonCall() { invalidate(); }
    // May run more than once, as the destructor repeats it: exchange resets each field, so a
    // second pass finds 0 and -1. The watch goes before the close, because a closed descriptor's
    // number can be reused by another file while the loop still watches it.
    void invalidate() {
        if (watch) RunLoop::main().unwatchFd(std::exchange(watch, 0));
        if (fd >= 0) close(std::exchange(fd, -1));
        limit.cancel();
    }
};

}

// The handler is taken out under the lock and posted outside it. If a reply comes at 4.9 s and the
// limit fires at 5.0 s, the second call finds nullptr and does nothing.
void LowPowerHelper::DeliveryOnce::deliver(Delivery outcome) {
    std::function<void(Delivery)> handler;
    {
        std::lock_guard lock(m_lock);
        handler = std::exchange(m_handler, nullptr);
    }
    if (handler) MainQueue::shared().async([handler = std::move(handler), outcome] { handler(outcome); });
}

void LowPowerHelper::setLowPowerMode(bool enabled, std::function<void(bool)> completion) {
    const auto status = permissions().status(daemonService());
    if (status == AppServiceStatus::requiresApproval) {
        lowPowerLog().info("Low Power daemon waiting for Login Items approval");
        return openLoginItemsOnce(completion);
    }
    if (status == AppServiceStatus::enabled) {
        return callDaemon(enabled, [enabled, completion](Delivery outcome) {
            // Only silence leads to a repair. A refusal comes from a daemon that works, so it goes
            // to the caller as false.
            if (outcome == Delivery::unreachable) return recoverMissingJob(enabled, completion);
            if (completion) completion(outcome == Delivery::applied);
        });
    }
    // The remaining statuses lead here. registerDaemon returns nothing and only logs a failure, so
    // the status is read again to learn what came of it.
    registerDaemon();
    const auto after = permissions().status(daemonService());
    if (after == AppServiceStatus::enabled) {
        // A daemon that does not answer right after registering is not repaired here.
        return callDaemon(enabled, [completion](Delivery outcome) {
            if (completion) completion(outcome == Delivery::applied);
        });
    }
    if (after == AppServiceStatus::requiresApproval) return openLoginItemsOnce(completion);
    completeLater(completion, false);
}

void LowPowerHelper::recoverMissingJob(bool enabled, std::function<void(bool)> completion) {
    if (didReregisterMissingJob) {
        daemonAnswer = DaemonAnswer::notAnswering;
        return completeLater(completion, false);
    }
    // Set before the asynchronous steps start, so another call that fails while this repair is
    // under way takes the branch above instead of registering a second time.
    didReregisterMissingJob = true;
    lowPowerLog().error("Low Power daemon is registered but launchd has no job for it; re-registering");
    // A daemon of this program from before an update or a rebuild refuses this copy: it is asked to end
    // first, so the registration starts this copy's own.
    askDaemonToEnd([enabled, completion](bool) { reregisterThenCall(enabled, completion); });
}

// Uses callDaemon and not setLowPowerMode, so a daemon still unreachable after the repair ends in
// notAnswering and false, not in another repair.
void LowPowerHelper::reregisterThenCall(bool enabled, std::function<void(bool)> completion) {
    reregisterDaemon([enabled, completion](AppServiceStatus status) {
        if (status == AppServiceStatus::enabled) {
            return callDaemon(enabled, [completion](Delivery outcome) {
                if (outcome == Delivery::unreachable) daemonAnswer = DaemonAnswer::notAnswering;
                if (completion) completion(outcome == Delivery::applied);
            });
        }
        if (status == AppServiceStatus::requiresApproval) return openLoginItemsOnce(completion);
        daemonAnswer = DaemonAnswer::notAnswering;
        completeLater(completion, false);
    });
}

// Sends 1 for on and 0 for off. A refusal also counts as answered; on unreachable daemonAnswer is
// left as it was, and the caller decides whether to mark it.
void LowPowerHelper::callDaemon(bool enabled, std::function<void(Delivery)> completion) {
    exchange(enabled ? 1 : 0, [completion](Delivery outcome) {
        if (outcome != Delivery::unreachable) daemonAnswer = DaemonAnswer::answered;
        if (completion) completion(outcome);
    });
}

void LowPowerHelper::askDaemonToEnd(std::function<void(bool ended)> completion) {
    // Only a daemon of this user whose program this one replaced; any other is left alone.
    bool earlierCopy = false;
    // This connection serves only to identify the process at the other end and is closed again;
    // the request to end travels over a new one.
    if (auto connected = localSocket::connectTo(localSocket::servicePath(machServiceName), true)) {
        const auto daemon = localSocket::peerOfThisUser(connected.value());
        close(connected.value());
        earlierCopy = daemon && LowPowerDaemon::replacedBy(*daemon, getpid());
    }
    if (!earlierCopy) return completeLater(completion, false);
    // Goes round callDaemon, so a reply from the earlier copy does not set daemonAnswer for this
    // one.
    exchange(LowPowerDaemon::endRequest, [completion](Delivery outcome) {
        if (outcome == Delivery::applied) lowPowerLog().info("An earlier Low Power daemon ended for this copy");
        if (completion) completion(outcome == Delivery::applied);
    });
}

// Opens a new connection for each request. An answer of 1 means applied and 0 refused; another
// value such as 7, a closed connection, a failed send or no reply in time all become unreachable.
void LowPowerHelper::exchange(unsigned char request, std::function<void(Delivery)> completion) {
    auto once = std::make_shared<DeliveryOnce>(std::move(completion));
    auto connected = localSocket::connectTo(localSocket::servicePath(machServiceName), true);
    if (!connected) {
        lowPowerLog().error("Low Power daemon unreachable: {}", connected.error().message);
        return once->deliver(Delivery::unreachable);
    }
    auto call = std::make_shared<DaemonCall>();
    call->fd = connected.value();
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT keeps
    // the main thread from blocking. On the early return the last reference to call goes, and its
    // destructor closes the socket.
    if (::send(call->fd, &request, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
        lowPowerLog().error("Low Power daemon unreachable: {}", Error::posix(errno, "send").message);
        return once->deliver(Delivery::unreachable);
    }
    // The timer holds the call weakly, so only the watch keeps it alive once this function
    // returns.
    std::weak_ptr<DaemonCall> weak = call;
    call->watch = RunLoop::main().watchFd(call->fd, fdReadable | fdHangup, [call, once](unsigned) {
        if (call->fd < 0 || call->answered) return;
        unsigned char answer = 0;
        const ssize_t n = ::recv(call->fd, &answer, 1, MSG_DONTWAIT);
        // A wakeup without data is no answer; the watch stays and the limit keeps running.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n == 1 && answer <= 1) {
            once->deliver(answer == 1 ? Delivery::applied : Delivery::refused);
        } else {
            lowPowerLog().error("Low Power daemon unreachable: {}", "The connection was closed.");
            once->deliver(Delivery::unreachable);
        }
        call->answered = true;
        // The watch holds the call; ending it on the next turn lets both go.
        MainQueue::shared().async([call] { call->invalidate(); });
    });
    call->limit = MainQueue::shared().after(replyLimit, [weak, once] {
        once->deliver(Delivery::unreachable);
        if (auto c = weak.lock()) c->invalidate();
    });
}

void LowPowerHelper::registerDaemon() {
    if (auto registered = permissions().registerService(daemonService()); !registered)
        lowPowerLog().error("Registering the Low Power daemon failed: {}", registered.error().message);
}

// A failed unregistering does not stop the new registration; the status read after both steps
// decides. A status other than enabled is passed on at the next turn, without the settling delay.
void LowPowerHelper::reregisterDaemon(std::function<void(AppServiceStatus)> completion) {
    if (auto unregistered = permissions().unregisterService(daemonService()); !unregistered)
        lowPowerLog().error("Unregistering the Low Power daemon failed: {}", unregistered.error().message);
    registerDaemon();
    const auto status = permissions().status(daemonService());
    lowPowerLog().info("Low Power daemon status after re-registering: {}", long(status));
    if (status != AppServiceStatus::enabled) {
        if (completion) MainQueue::shared().async([completion, status] { completion(status); });
        return;
    }
    // A moment for the new daemon to listen.
    MainQueue::shared().after(settleAfterRegistering, [completion, status] {
        if (completion) completion(status);
    }).detach();
}

// The order matters: the folder has to exist before the socket, and a running daemon is looked for
// before this one listens. Exits with 0 if another already serves or after a normal end, and with
// 1 if the setup fails.
void LowPowerHelper::runHelper() {
    PosixRunLoop loop;
    const Logger& logger = lowPowerLog();
    if (auto made = Paths::ensurePrivateDirectory(Paths::runtime()); !made) {
        logger.error("Low Power daemon cannot use its folder: {}", made.error().message);
        std::exit(1);
    }
    const auto socket = localSocket::servicePath(machServiceName);
    // One daemon a user: a second one leaves the first serving.
    if (auto answering = localSocket::connectTo(socket, true)) {
        close(answering.value());
        std::exit(0);
    }
    auto daemon = LowPowerDaemon::listen(loop, socket);
    if (!daemon) {
        logger.error("Low Power daemon cannot listen: {}", daemon.error().message);
        std::exit(1);
    }
    daemon.value()->onEnd = [&loop] { loop.stop(); };
    // Ended by the registration or the session, whatever signal mask it was started with.
    SignalSource stops(loop, { SIGTERM, SIGINT, SIGHUP }, [&loop](int) { loop.stop(); });
    // Started by the app with a socket to it: the app's end closing, however the app ended, ends us too.
    RunLoop::Id parentWatch = 0;
    if (const char* tied = std::getenv("TARNWICK_PARENT_SOCKET"); tied && std::string_view(tied) == "3") {
        // Neither the variable nor the descriptor is handed on to a program this process might
        // start.
        unsetenv("TARNWICK_PARENT_SOCKET");
        fcntl(3, F_SETFD, FD_CLOEXEC);
        parentWatch = loop.watchFd(3, fdReadable | fdHangup, [&loop, &logger](unsigned) {
            char byte = 0;
            const ssize_t n = ::recv(3, &byte, 1, MSG_DONTWAIT);
            // Past this check, a result of 0 means the app's end closed; a lasting error is
            // treated the same way.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            if (n > 0) return;  // the app says nothing on it; a byte is not an end
            logger.info("Low Power daemon ends with the app that started it");
            loop.stop();
        });
    }
    // Runs until the daemon's onEnd, one of the three signals or the app's closed socket stops the
    // loop.
    loop.run();
    if (parentWatch) loop.unwatchFd(parentWatch);
    // std::exit does not destroy this function's local objects, so cleanup that has to happen is
    // done above.
    std::exit(0);
}

}

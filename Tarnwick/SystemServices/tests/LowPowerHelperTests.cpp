/*
 * Tests the client that asks a privileged daemon to switch Low Power mode, over a real local
 * socket but with virtual time. A toggle first looks at the daemon's registration: it registers if
 * needed, sends the user to Login Items when approval is missing, and calls the daemon once it is
 * enabled. A call sends one byte and waits up to 5 s for a one-byte answer. An unreachable daemon
 * is registered again once per run and then called again. The scripted daemon plays the other end,
 * and each test counts outcomes, since a completion must come exactly once.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include "Foundation/LocalSocket.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using platform::AppServiceStatus;
using Delivery = LowPowerHelper::Delivery;

// A daemon in the test: it answers each connection as the next scripted answer says.
class ScriptedDaemon {
public:
    // A late answer is a yes sent after lateBy, never leaves the connection open in silence, and
    // hangUp closes it without a reply.
    enum class Answer { yes, no, late, never, hangUp };

    explicit ScriptedDaemon(VirtualRunLoop& loop) : m_loop(loop) {
        // The directory has to exist before the socket can be bound in it. The path comes from the
        // service name the client uses too, which is how the two meet.
        EXPECT_TRUE(Paths::ensurePrivateDirectory(Paths::runtime()));
        auto listening = localSocket::listenAt(localSocket::servicePath(LowPowerHelper::machServiceName), 8, true);
        EXPECT_TRUE(listening);
        m_listener = listening.value();
        m_watch = loop.watchFd(m_listener, fdReadable, [this](unsigned) { accept(); });
    }
    // Each descriptor is unwatched before it is closed, so the loop does not go on watching a
    // number that may already belong to something else.
    ~ScriptedDaemon() {
        m_loop.unwatchFd(m_watch);
        for (auto& [fd, watch] : m_clients) {
            m_loop.unwatchFd(watch);
            close(fd);
        }
        close(m_listener);
    }

    // One answer is used up by each request. With none left the daemon stays silent.
    std::deque<Answer> answers;
    // The byte of each request in order of arrival: 1 for on, 0 for off.
    std::vector<int> requests;
    // Late answers come this long after the request.
    double lateBy { 6.0 };

private:
    void accept() {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        m_clients[fd] = m_loop.watchFd(fd, fdReadable, [this, fd](unsigned) { read(fd); });
    }
    void read(int fd) {
        unsigned char byte = 0;
        // Zero bytes mean the client closed its end and a negative result means an error. Either
        // way the connection is finished.
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) != 1) return forget(fd);
        requests.push_back(byte);
        const Answer a = answers.empty() ? Answer::never : answers.front();
        if (!answers.empty()) answers.pop_front();
        const unsigned char yes = 1, no = 0;
        // MSG_NOSIGNAL keeps a send to a client that has already gone from ending the test process
        // with SIGPIPE.
        if (a == Answer::yes || a == Answer::no) ::send(fd, a == Answer::yes ? &yes : &no, 1, MSG_NOSIGNAL);
        if (a == Answer::hangUp) return forget(fd);
        // With the default of 6 s this comes after the client's 5 s limit, when the call has
        // already been counted as unanswered.
        if (a == Answer::late) m_late.push_back(MainQueue(m_loop).after(lateBy, [fd] { ::send(fd, "\1", 1, MSG_NOSIGNAL); }));
        // One request per connection is enough, so the watch ends here. The descriptor stays open,
        // because closing it would look like a hang-up to the client, and 0 marks it as no longer
        // watched.
        m_loop.unwatchFd(m_clients[fd]);
        m_clients[fd] = 0;
    }
    void forget(int fd) {
        // A connection that was answered has no watch left, which the 0 tells. The entry is erased
        // before closing because the next accept may hand out the same number.
        if (m_clients[fd]) m_loop.unwatchFd(m_clients[fd]);
        m_clients.erase(fd);
        close(fd);
    }
    VirtualRunLoop& m_loop;
    int m_listener { -1 };
    RunLoop::Id m_watch { 0 };
    std::map<int, RunLoop::Id> m_clients;
    std::vector<WorkItem> m_late;
};

class LowPowerClient : public platform::test::SimFixture {
protected:
    // The flags are static and would carry over from one test to the next, so they are reset both
    // before and after each.
    LowPowerClient() { reset(); }
    ~LowPowerClient() override { reset(); }
    static void reset() {
        LowPowerHelper::didOpenLoginItems = false;
        LowPowerHelper::didReregisterMissingJob = false;
        LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked;
    }
    void setDaemon(AppServiceStatus s) { sim.permissions.setStatus(LowPowerHelper::daemonService(), s); }
    AppServiceStatus daemonStatus() { return sim.permissions.status(LowPowerHelper::daemonService()); }

    // Toggles and runs the loop (polling the sockets) until the completion came, moving virtual time in
    // small steps; returns the outcomes seen.
    std::vector<bool> toggle(bool on, double within = 20) {
        std::vector<bool> outcomes;
        LowPowerHelper::setLowPowerMode(on, [&](bool applied) { outcomes.push_back(applied); });
        // Sockets need the loop to poll and timeouts need virtual time, so the two take turns. The
        // default of 20 s has room for two calls of 5 s and the pause between them.
        for (double t = 0; t < within && outcomes.empty(); t += 0.1) {
            loop.runUntil([] { return false; }, 0.01);
            loop.advance(0.1);
        }
        // Anything late that might still deliver a second outcome.
        loop.runUntil([] { return false; }, 0.05);
        // Ten more seconds pass both the 5 s limit and a reply that is 6 s late, so a second
        // outcome would be seen.
        loop.advance(10);
        loop.runUntil([] { return false; }, 0.05);
        return outcomes;
    }
    LogCapture logs;
};

TEST_F(LowPowerClient, FirstToggleRegistersAndOpensLoginItemsOnceAndTheNextOnlyLogs) {
    // Nothing is registered at first, so this toggle registers the daemon, finds that approval is
    // needed and opens Login Items. It reports false because nothing was applied.
    EXPECT_EQ(toggle(true), (std::vector<bool> { false }));
    EXPECT_EQ(daemonStatus(), AppServiceStatus::requiresApproval);
    EXPECT_EQ(sim.permissions.loginItemsOpenings(), 1);
    EXPECT_FALSE(logs.contains("waiting for Login Items approval"));
    EXPECT_EQ(toggle(true), (std::vector<bool> { false }));
    EXPECT_EQ(sim.permissions.loginItemsOpenings(), 1);
    EXPECT_TRUE(logs.contains("Low Power daemon waiting for Login Items approval"));
}

TEST_F(LowPowerClient, ARegisteredDaemonsAnswerDecides) {
    ScriptedDaemon daemon(loop);
    setDaemon(AppServiceStatus::enabled);
    daemon.answers = { ScriptedDaemon::Answer::yes, ScriptedDaemon::Answer::no };
    EXPECT_EQ(toggle(true), (std::vector<bool> { true }));
    EXPECT_EQ(LowPowerHelper::daemonAnswer, LowPowerHelper::DaemonAnswer::answered);
    // A no is still an answer: the daemon is alive, so it is neither called again nor registered
    // again.
    EXPECT_EQ(toggle(false), (std::vector<bool> { false })) << "refused: no retry";
    EXPECT_EQ(daemon.requests, (std::vector<int> { 1, 0 }));
    EXPECT_EQ(LowPowerHelper::daemonAnswer, LowPowerHelper::DaemonAnswer::answered);
    EXPECT_FALSE(LowPowerHelper::didReregisterMissingJob);
}

TEST_F(LowPowerClient, RegisteringThatEnablesAtOnceCallsTheDaemon) {
    ScriptedDaemon daemon(loop);
    // Registration then ends as enabled at once, so the same toggle can go on to call the daemon.
    sim.permissions.setApprovesDaemons(true);
    daemon.answers = { ScriptedDaemon::Answer::yes };
    EXPECT_EQ(toggle(true), (std::vector<bool> { true }));
    EXPECT_EQ(daemonStatus(), AppServiceStatus::enabled);
}

TEST_F(LowPowerClient, ASilentDaemonIsReregisteredOncePerRunThenMarkedNotAnswering) {
    ScriptedDaemon daemon(loop);
    setDaemon(AppServiceStatus::enabled);
    sim.permissions.setApprovesDaemons(true);
    // One for the first call and one for the retry after registering again.
    daemon.answers = { ScriptedDaemon::Answer::never, ScriptedDaemon::Answer::never };
    std::vector<bool> outcomes;
    const double started = loop.uptime();
    LowPowerHelper::setLowPowerMode(true, [&](bool applied) { outcomes.push_back(applied); });
    loop.runUntil([&] { return daemon.requests.size() == 1; });
    // 4.9 s is just short of the limit and the 0.2 s after it goes past, which pins the timeout at
    // 5 s.
    loop.advance(4.9);
    EXPECT_FALSE(LowPowerHelper::didReregisterMissingJob) << "5 s pass before a call counts as unanswered";
    loop.advance(0.2);
    EXPECT_TRUE(LowPowerHelper::didReregisterMissingJob);
    EXPECT_TRUE(logs.contains("Low Power daemon is registered but launchd has no job for it; re-registering"));
    EXPECT_TRUE(logs.contains("Low Power daemon status after re-registering: 1"));
    loop.advance(0.45);  // the pause after registering
    loop.runUntil([&] { return daemon.requests.size() == 2; });
    EXPECT_TRUE(outcomes.empty());
    loop.advance(5.1);
    EXPECT_EQ(outcomes, (std::vector<bool> { false }));
    // Two timeouts of 5 s and the pause between them add up to at least this. The steps above
    // advance 4.9 + 0.2 + 0.45 + 5.1 = 10.65 s.
    EXPECT_GE(loop.uptime() - started, 10.4);
    EXPECT_EQ(LowPowerHelper::daemonAnswer, LowPowerHelper::DaemonAnswer::notAnswering);

    // The same run: no second re-registration, false once the call times out.
    daemon.answers = { ScriptedDaemon::Answer::never };
    // Cleared so that the message from the first toggle cannot be taken for a second
    // re-registration.
    logs.clear();
    EXPECT_EQ(toggle(true), (std::vector<bool> { false }));
    EXPECT_FALSE(logs.contains("re-registering"));
    // Three in all: two from the first toggle and a single one here, without a retry.
    EXPECT_EQ(daemon.requests.size(), 3u);
}

TEST_F(LowPowerClient, ALateReplyAfterTheLimitDeliversNothing) {
    ScriptedDaemon daemon(loop);
    setDaemon(AppServiceStatus::enabled);
    sim.permissions.setApprovesDaemons(true);
    // The first call runs out at 5 s and leads to the retry, whose yes is the one outcome. The
    // first daemon reply comes at 6 s and must not add another.
    daemon.answers = { ScriptedDaemon::Answer::late, ScriptedDaemon::Answer::yes };
    EXPECT_EQ(toggle(true), (std::vector<bool> { true })) << "the retry's answer, once";
    EXPECT_EQ(daemon.requests.size(), 2u);
}

TEST_F(LowPowerClient, EachCallHasExactlyOneOutcome) {
    ScriptedDaemon daemon(loop);
    const struct {
        ScriptedDaemon::Answer answer;
        Delivery expected;
    } cases[] = {
        { ScriptedDaemon::Answer::yes, Delivery::applied },
        { ScriptedDaemon::Answer::no, Delivery::refused },
        { ScriptedDaemon::Answer::late, Delivery::unreachable },
        { ScriptedDaemon::Answer::never, Delivery::unreachable },
        { ScriptedDaemon::Answer::hangUp, Delivery::unreachable },
    };
    for (const auto& c : cases) {
        daemon.answers = { c.answer };
        std::vector<Delivery> seen;
        // Calls the daemon directly, past the registration and retry logic, so each answer maps to
        // one delivery.
        LowPowerHelper::callDaemon(true, [&](Delivery d) { seen.push_back(d); });
        // 80 steps of 0.1 s make 8 s, enough for the 5 s limit to run out in the silent cases.
        for (int i = 0; i < 80 && seen.empty(); ++i) {
            loop.runUntil([] { return false; }, 0.01);
            loop.advance(0.1);
        }
        loop.advance(10);
        loop.runUntil([] { return false; }, 0.05);
        EXPECT_EQ(seen, (std::vector<Delivery> { c.expected })) << int(c.answer);
    }
}

TEST_F(LowPowerClient, NoDaemonListeningIsUnreachableAtOnce) {
    std::vector<Delivery> seen;
    LowPowerHelper::callDaemon(false, [&](Delivery d) { seen.push_back(d); });
    // Draining the loop without moving the clock is enough, because a failed connection is
    // reported without waiting for the timeout.
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<Delivery> { Delivery::unreachable }));
    EXPECT_TRUE(logs.contains("Low Power daemon unreachable: "));
    // A direct call leaves this mark alone, whatever it finds.
    EXPECT_EQ(LowPowerHelper::daemonAnswer, LowPowerHelper::DaemonAnswer::unchecked);
}

TEST_F(LowPowerClient, ReregisteringThatNeedsApprovalOpensLoginItemsOnce) {
    // The status says enabled although nothing listens, so the call fails and the daemon is
    // registered again. Approval is not granted automatically here, so that ends in
    // requiresApproval.
    setDaemon(AppServiceStatus::enabled);
    // No daemon listens; the system now wants approval again.
    EXPECT_EQ(toggle(true), (std::vector<bool> { false }));
    EXPECT_EQ(daemonStatus(), AppServiceStatus::requiresApproval);
    EXPECT_EQ(sim.permissions.loginItemsOpenings(), 1);
}

TEST_F(LowPowerClient, AFailedRegistrationIsLoggedAndReportsFalse) {
    sim.permissions.setRegistrationFails(true);
    EXPECT_EQ(toggle(true), (std::vector<bool> { false }));
    EXPECT_TRUE(logs.contains("Registering the Low Power daemon failed: "));
    // Login Items has nothing to approve when registering itself failed, so it is not opened.
    EXPECT_EQ(sim.permissions.loginItemsOpenings(), 0);
}

}
}

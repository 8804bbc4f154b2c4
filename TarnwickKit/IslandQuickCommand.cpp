/*
 * Runs one send as two waits under a single deadline: first for the link to connect, then for the
 * commands to be handed over. Each phase has its own gate, which the client's state callback, a
 * timer and, in the second phase, the sending task race to resolve. The callback is swapped
 * between the phases, since a connected state settles the first but says nothing about the
 * commands. Once connecting has begun, both ways out stop the client.
 */
#include "TarnwickKit/IslandQuickCommand.hpp"

#include <algorithm>
#include <mutex>

#include "TarnwickKit/IslandCompanionStore.hpp"
#include "TarnwickKit/IslandLinkClient.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick {

namespace {

using Outcome = IslandQuickCommand::Outcome;
using State = IslandLinkClient::State;

// A one-shot rendezvous between the waiting task and whoever has the outcome first.
class ConnectGate {
public:
    // The first call wins and later ones change nothing, so a timer that fires after the link
    // connected cannot turn success into a timeout.
    void resolve(Outcome outcome) {
        detail::TaskFrameRef waiter;
        {
            std::lock_guard guard(m_lock);
            if (m_result) return;
            m_result = std::move(outcome);
            waiter = std::move(m_waiter);
        }
        // Posted after the lock is released, as await_resume takes the same lock. The waiter is
        // null when no task has suspended yet; await_ready then finds the stored result.
        if (waiter) detail::postResume(std::move(waiter));
    }

    // Awaited by the task: the outcome, or `unreachable(message)` once `timeout` passes on the main loop.
    class Wait {
    public:
        Wait(std::shared_ptr<ConnectGate> gate, double timeout, std::string message, MainQueue& main)
            : m_gate(std::move(gate)), m_timeout(timeout), m_message(std::move(message)), m_main(main) {}
        bool await_ready() const {
            std::lock_guard guard(m_gate->m_lock);
            return m_gate->m_result.has_value();
        }
        template <class P> bool await_suspend(std::coroutine_handle<P> h) {
            {
                std::lock_guard guard(m_gate->m_lock);
                // An outcome can arrive between await_ready and this lock. Returning false resumes
                // the task at once; suspending would store a waiter that resolve has already
                // passed by.
                if (m_gate->m_result) return false;
                m_gate->m_waiter = detail::promiseOf(h).self();
            }
            // Nothing here stops the timer when an outcome comes early, so it holds the gate
            // weakly and does not prolong its life.
            auto timer = m_main.after(std::max(m_timeout, 0.0), [weak = std::weak_ptr<ConnectGate>(m_gate), message = m_message] {
                if (auto gate = weak.lock()) gate->resolve(Outcome::unreachable(message));
            });
            timer.detach();
            return true;
        }
        Outcome await_resume() const {
            std::lock_guard guard(m_gate->m_lock);
            return *m_gate->m_result;
        }

    private:
        std::shared_ptr<ConnectGate> m_gate;
        double m_timeout;
        std::string m_message;
        MainQueue& m_main;
    };

private:
    std::mutex m_lock;
    detail::TaskFrameRef m_waiter;
    std::optional<Outcome> m_result;
};

// The parameters are taken by value so that the coroutine's frame owns them across each co_await.
Task<> sendAll(std::shared_ptr<IslandLinkClient> client, std::vector<IslandCommand> commands,
               std::shared_ptr<ConnectGate> gate, Outcome outcome) {
    // Goes ahead of the caller's commands: { A, B } is sent as appPhase(false), A, B, and an empty
    // list still sends one command.
    commands.insert(commands.begin(), IslandCommand(IslandCommand::AppPhase { false }));
    for (const auto& command : commands) {
        if (currentTaskIsCancelled()) co_return;
        auto sending = client->sendAndWait(command);
        const bool handed = co_await sending;
        // No channel took it: the link went away in the send phase.
        if (!handed) {
            gate->resolve(Outcome::unreachable(std::string(IslandQuickCommand::sendTimeoutMessage)));
            co_return;
        }
    }
    if (!currentTaskIsCancelled()) gate->resolve(outcome);
}

}

Task<Outcome> IslandQuickCommand::send(std::vector<IslandCommand> commands, double timeout, Environment environment) {
    IslandCompanionStore::migrate(*environment.standard, *environment.shared);
    const auto code = environment.shared->string(std::string(IslandCompanionStore::Key::pairingCode));
    if (!code || code->empty()) co_return Outcome::notPaired();

    MainQueue& main = *environment.link.main;
    // Fixed once for both phases: with a timeout of 10 and a connection that takes 4, the second
    // wait gets 6. A negative timeout counts as 0.
    const double deadline = main.loop().uptime() + std::max(timeout, 0.0);
    const auto timeLeft = [&main, deadline] { return std::max(deadline - main.loop().uptime(), 0.0); };

    auto client = IslandLinkClient::make(environment.link);
    auto first = std::make_shared<ConnectGate>();
    client->onState = [weak = std::weak_ptr<ConnectGate>(first)](const State& state) {
        auto gate = weak.lock();
        if (!gate) return;
        if (state.kind == State::Kind::connected) gate->resolve(Outcome::sent(state.deviceName.value_or("")));
        else if (state.kind == State::Kind::failed) gate->resolve(Outcome::unreachable(state.message));
    };
    const IslandCompanionStore store(*environment.shared);
    std::optional<Url> relay = store.relayBaseURL();
    if (!relay) relay = IslandRelayConfig::defaultBaseURL;
    client->connect(*code, relay, store.relayAdmissionToken());

    ConnectGate::Wait connecting(first, timeLeft(), std::string(connectTimeoutMessage), main);
    const Outcome connected = co_await connecting;
    // At this point `sent` means only that the link connected; sendAll later reports this same
    // outcome, with the name it carries, as the final one.
    if (connected.kind != Outcome::Kind::sent) {
        client->stop();
        co_return connected;
    }

    auto second = std::make_shared<ConnectGate>();
    client->onState = [weak = std::weak_ptr<ConnectGate>(second)](const State& state) {
        auto gate = weak.lock();
        if (!gate) return;
        if (state.kind == State::Kind::failed) gate->resolve(Outcome::unreachable(state.message));
        // The link dropped before every command went: those after it would only find no channel.
        else if (state.kind == State::Kind::reconnecting)
            gate->resolve(Outcome::unreachable(std::string(sendTimeoutMessage)));
    };
    Task<> sending = sendAll(client, std::move(commands), second, connected);
    ConnectGate::Wait finishing(second, timeLeft(), std::string(sendTimeoutMessage), main);
    const Outcome outcome = co_await finishing;
    // After a timeout or a dropped link the task may still be in the middle of its list;
    // cancelling before stop() keeps it from starting the next command.
    sending.cancel();
    client->stop();
    co_return outcome;
}

}

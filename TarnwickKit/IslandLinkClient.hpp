/*
 * Offers the host one object to connect, send through and watch, with progress delivered as State
 * values. The public calls post their work, so the private methods and the fields below them
 * belong to the link's loop, while onState and onCommand are read and called on the main queue. At
 * most one channel, local or relay, is held at a time, and three timers drive fallback, timeout
 * and retry. A coroutine can await a send through SendAwaiter.
 */
#pragma once
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Url.hpp"
#include "TarnwickKit/IslandCommand.hpp"
#include "TarnwickKit/IslandLinkEnvironment.hpp"

namespace tarnwick {

class LinkChannel;
namespace platform {
class ServiceBrowser;
struct ServiceBrowseResult;
}

// The phone's end of the link: finds the Mac by DNS-SD, falls back to the relay, authenticates with the
// code, reports its progress on the main queue and reconnects with a capped back-off once it has been
// connected. Public operations post to its loop. Call stop() before letting a client go.
class IslandLinkClient : public std::enable_shared_from_this<IslandLinkClient> {
public:
    // A tagged value: `kind` decides which other fields mean something. The factories leave the
    // rest at their defaults, so the defaulted comparison is not misled by leftovers, and two
    // reconnecting states differ if their names do.
    struct State {
        enum class Kind { idle, searching, connecting, authenticating, connected, reconnecting, failed };
        Kind kind { Kind::idle };
        // connected: the Mac's name; reconnecting: the last one, if any.
        std::optional<std::string> deviceName;
        bool viaRelay { false };
        // failed: the sentence for the user.
        std::string message;

        static State idle() { return make(Kind::idle); }
        static State searching() { return make(Kind::searching); }
        static State connecting() { return make(Kind::connecting); }
        static State authenticating() { return make(Kind::authenticating); }
        static State connected(std::string name, bool viaRelay) { return make(Kind::connected, std::move(name), viaRelay); }
        static State reconnecting(std::optional<std::string> name) { return make(Kind::reconnecting, std::move(name)); }
        static State failed(std::string message) { return make(Kind::failed, std::nullopt, false, std::move(message)); }

        std::string description() const;
        bool operator==(const State&) const = default;

    private:
        static State make(Kind kind, std::optional<std::string> name = std::nullopt, bool relay = false,
                          std::string message = {}) {
            State s;
            s.kind = kind;
            s.deviceName = std::move(name);
            s.viaRelay = relay;
            s.message = std::move(message);
            return s;
        }
    };

    // Seconds the local search has to itself. Relay dialling at 3 of the 12 seconds below leaves 9
    // for the relay to become ready.
    static constexpr double relayFallbackDelay = 3.0;
    static constexpr double attemptTimeout = 12.0;
    // Shown when a first attempt times out with no relay set.
    static constexpr std::string_view findFailure = "Couldn’t find your computer — check the pairing code and Wi‑Fi";
    // Shown when a first attempt times out with a relay set, or when the relay channel closes
    // before authentication.
    static constexpr std::string_view reachFailure = "Couldn’t reach your computer — make sure Tarnwick is running.";
    // Shown when the local channel closes before authentication and there is no relay to try.
    static constexpr std::string_view connectFailure = "Couldn’t connect — check the pairing code and Wi‑Fi";
    static constexpr std::string_view searchFailure =
        "Couldn’t search the local network — check Tarnwick’s Local Network permission";
    static constexpr std::string_view wrongCode = "Wrong pairing code";

    static std::shared_ptr<IslandLinkClient> make(IslandLinkEnvironment environment);

    // Read on the main queue when a callback is due, so set it before connect or on that queue.
    std::function<void(const State&)> onState;
    // Receives only commands that arrive after a successful authentication, and never the
    // AuthResult itself.
    std::function<void(const IslandCommand&)> onCommand;

    void connect(const std::string& pairingCode, std::optional<Url> relayBaseURL,
                 std::optional<std::string> relayAdmissionToken);
    void updateRelayConfiguration(std::optional<Url> baseURL, std::optional<std::string> admissionToken);
    void send(IslandCommand command);
    // With no channel the completion still runs, so it does not tell whether the command was sent.
    // It runs on the link's side, not on the main queue.
    void send(IslandCommand command, std::function<void()> completion);
    // As send with a completion; `handed` tells whether the command's bytes were handed to the socket.
    void sendReporting(IslandCommand command, std::function<void(bool handed)> completion);
    void sendThenStop(std::vector<IslandCommand> commands);
    void stop();

    // Awaited in a task: resumes on the task's loop once the send has completed, with whether a channel took it.
    class SendAwaiter {
    public:
        SendAwaiter(std::shared_ptr<IslandLinkClient> client, IslandCommand command)
            : m_client(std::move(client)), m_command(std::move(command)), m_handed(std::make_shared<bool>(false)) {}
        // The answer comes from the link's loop, so the task suspends every time.
        bool await_ready() const noexcept { return false; }
        template <class P> void await_suspend(std::coroutine_handle<P> h) {
            // The completion carries the frame reference and posts the resumption instead of
            // resuming the task inside the client's send.
            tarnwick::detail::TaskFrameRef frame = tarnwick::detail::promiseOf(h).self();
            m_client->sendReporting(m_command, [frame, handed = m_handed](bool sent) mutable {
                *handed = sent;
                tarnwick::detail::postResume(std::move(frame));
            });
        }
        bool await_resume() const noexcept { return *m_handed; }

    private:
        std::shared_ptr<IslandLinkClient> m_client;
        IslandCommand m_command;
        // Shared with the completion, which writes it before posting the resumption, so
        // await_resume reads the final value.
        std::shared_ptr<bool> m_handed;
    };
    SendAwaiter sendAndWait(IslandCommand command) { return SendAwaiter(shared_from_this(), std::move(command)); }

private:
    enum class Transport { lan, relay };
    explicit IslandLinkClient(IslandLinkEnvironment env);
    void post(std::function<void(IslandLinkClient&)> work);
    void emitState(State state);
    void stopOnQueue();
    void tearDown();
    void startBrowsing();
    void handleBrowseResults(const std::vector<platform::ServiceBrowseResult>& results);
    void handleBrowserFailed(const Error& error);
    void startRelayFallbackTimer();
    void relayFallbackFired();
    void startAttemptTimer();
    void attemptTimedOut();
    void connectLAN(const std::string& host, std::uint16_t port);
    void dialRelay();
    void attachHandlers(const std::shared_ptr<LinkChannel>& channel);
    void channelReady(LinkChannel& channel);
    void handleCommand(const IslandCommand& command);
    void channelClosed();
    void scheduleReconnect();
    void reconnectNow();
    State reconnectingOr(State otherwise) const;

    // The constructor initialises in declaration order: m_queue refers into m_env and m_timers is
    // built on m_queue, so these three must stay in this order.
    IslandLinkEnvironment m_env;
    RunLoop& m_queue;
    // Despite its type's name, this schedules on the link's loop; the host's main queue is
    // `m_env.main`.
    MainQueue m_timers;
    std::shared_ptr<platform::ServiceBrowser> m_browser;
    // Being set blocks another dial in connectLAN and dialRelay.
    std::shared_ptr<LinkChannel> m_channel;
    WorkItem m_fallbackTimer;
    WorkItem m_attemptTimer;
    WorkItem m_reconnectTimer;
    // The transport last dialled. It outlives the channel, because channelClosed reads it after
    // dropping m_channel.
    Transport m_transport { Transport::lan };
    std::string m_pairingCode;
    std::optional<Url> m_relayBaseURL;
    std::optional<std::string> m_relayAdmissionToken;
    // True from connect until a stop or a final failure; retries depend on it.
    bool m_hasIntent { false };
    // Set by a successful AuthResult and kept through the back-off until reconnectNow clears it.
    bool m_didConnect { false };
    bool m_reconnecting { false };
    int m_reconnectAttempts { 0 };
    // Kept across stop() and later connects; replaced at the next successful authentication.
    std::optional<std::string> m_lastDeviceName;
};

}

#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/TcpConnection.hpp"
#include "Foundation/Url.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick::test {

// A relay for the tests, on 127.0.0.1: rooms by the path's ".../r/<room>" and the "role" query, the
// Authorization header required, data frames forwarded to the other end of the room, presence frames
// {"t":"peer"|"host","present":bool} sent as ends come and go. It records everything it forwards.
class TestRelayServer {
public:
    struct Forwarded {
        std::string room;
        RelayRole from;
        std::string text;
    };
    struct Upgrade {
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        double at { 0 };                              // the loop's uptime
    };

    explicit TestRelayServer(RunLoop& loop, TransportSecurity security = TransportSecurity::plainTcp());
    ~TestRelayServer();

    Url baseURL(const std::string& path = "/relay") const;
    const std::vector<Forwarded>& forwarded() const { return m_forwarded; }
    const std::vector<Upgrade>& upgrades() const { return m_upgrades; }
    const std::vector<double>& pingTimes() const { return m_pingTimes; }
    int refusals() const { return m_refusals; }
    const std::vector<int>& closeCodes() const { return m_closeCodes; }
    // Answers every upgrade with 401 from now on.
    void refuseUpgrades(bool refuse) { m_refuseAll = refuse; }
    // Bytes straight onto the socket of that end.
    void sendRaw(RelayRole to, const Bytes& bytes);
    bool hasEnd(RelayRole role) const;

    // Sends a forwarded frame again to the end it went to.
    void replay(std::size_t index);
    // The next data frame from `role` has one character of its text changed before it is forwarded.
    void alterNextFrom(RelayRole role) { m_alter = role; }
    // The next data frame from `role` waits until releaseHeld(), so what follows it overtakes it.
    void holdNextFrom(RelayRole role) { m_hold = role; }
    void releaseHeld();
    // Ends every connection, as a relay that restarts.
    void dropAll();

    struct Session;

private:
    void accept(std::shared_ptr<TcpConnection> connection);
    void handle(const std::shared_ptr<Session>& session);
    void joined(const std::shared_ptr<Session>& session);
    void left(Session& session);
    void sendFrame(Session& to, const std::string& text);
    std::shared_ptr<Session> other(const Session& session) const;

    RunLoop& m_loop;
    bool m_secure;
    std::shared_ptr<TcpListener> m_listener;
    std::vector<std::shared_ptr<Session>> m_sessions;
    std::vector<Forwarded> m_forwarded;
    std::vector<Upgrade> m_upgrades;
    std::vector<double> m_pingTimes;
    std::optional<RelayRole> m_alter;
    std::optional<RelayRole> m_hold;
    std::optional<Forwarded> m_held;
    int m_refusals { 0 };
    bool m_refuseAll { false };
    std::vector<int> m_closeCodes;
};

}

#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/TcpConnection.hpp"

namespace tarnwick {

class MainQueue;
class RunLoop;
namespace platform {
class ServiceDiscovery;
}

// What a link object runs on: its own loop (in a host a PosixRunLoop on a thread of its own; in tests the
// VirtualRunLoop), the main queue it posts its host's callbacks to, and the DNS-SD service.
struct IslandLinkEnvironment {
    RunLoop* queue { nullptr };
    MainQueue* main { nullptr };
    platform::ServiceDiscovery* discovery { nullptr };
    // The address the server's listener binds: every address in a host, 127.0.0.1 in tests.
    std::string listenAddress { "0.0.0.0" };
    // Authorities a "wss" relay's certificate may chain to, in place of the system's store (PEM).
    std::optional<std::string> relayTrustedCertificatesPem;
};

// The local link's transport for a pairing code: TLS with its pre-shared key, or plain TCP while
// `IslandSecurity::encrypted` is off.
TransportSecurity linkTransportSecurity(std::string_view pairingCode);

// The relay carries only sealed frames, and a code shorter than a generated one could be recovered from what
// the relay sees of it; such a code never uses the relay.
bool pairingCodeAllowsRelay(std::string_view normalizedCode);

}

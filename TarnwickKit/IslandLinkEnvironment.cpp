/*
 * Derives from a pairing code how the local link is protected and whether the relay may carry it.
 */
#include "TarnwickKit/IslandLinkEnvironment.hpp"

#include "Foundation/Text.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick {

TransportSecurity linkTransportSecurity(std::string_view pairingCode) {
    const LinkSecurityParameters parameters = IslandSecurity::parameters(pairingCode);
    if (!parameters.usesTLS) return TransportSecurity::plainTcp();
    return TransportSecurity::psk(parameters.preSharedKey, parameters.identity);
}

// Counts user-perceived characters, not bytes: 15 are refused, 16 pass.
bool pairingCodeAllowsRelay(std::string_view normalizedCode) { return text::graphemeCount(normalizedCode) >= 16; }

}

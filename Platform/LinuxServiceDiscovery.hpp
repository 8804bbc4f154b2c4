#pragma once
#include "Platform/ServiceDiscovery.hpp"

namespace tarnwick::platform {

// DNS-SD through the avahi daemon (libavahi-client), driven by the run loop it is handed. Where no daemon
// answers, an advertisement logs why and does nothing, and a browser reports failure.
class LinuxServiceDiscovery final : public ServiceDiscovery {
public:
    std::unique_ptr<ServiceAdvertisement> advertise(RunLoop& loop, const std::string& name, const std::string& type,
                                                    std::uint16_t port) override;
    std::shared_ptr<ServiceBrowser> browse(RunLoop& loop, const std::string& type) override;
};

}

#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ServiceDiscovery.hpp"

namespace tarnwick::platform::sim {

// Services in memory: what is advertised (or scripted) is found by every browser of its type at
// 127.0.0.1 on its port, on the browser's loop. With browsing failed, every browser reports failure.
class SimServiceDiscovery final : public ServiceDiscovery {
public:
    SimServiceDiscovery();
    ~SimServiceDiscovery() override;

    std::unique_ptr<ServiceAdvertisement> advertise(RunLoop& loop, const std::string& name, const std::string& type,
                                                    std::uint16_t port) override;
    std::shared_ptr<ServiceBrowser> browse(RunLoop& loop, const std::string& type) override;

    // A service nobody in this process advertises (a Mac elsewhere); withdrawn with the returned handle.
    std::unique_ptr<ServiceAdvertisement> addService(const std::string& name, const std::string& type,
                                                     ServiceEndpoint endpoint);
    // Browsers started from now on (and running ones) fail with this error; none restores browsing.
    void failBrowsing(std::optional<Error> error);

    std::vector<ServiceBrowseResult> services() const;
    // How many browsers are running now, and how many were started in all.
    int activeBrowsers() const;
    int browsersStarted() const;

    struct Registry;

private:
    std::shared_ptr<Registry> m_registry;
};

}

#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Error.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform {

// Where a found service listens.
struct ServiceEndpoint {
    std::string host;
    std::uint16_t port { 0 };
    bool operator==(const ServiceEndpoint&) const = default;
};

struct ServiceBrowseResult {
    std::string name;
    std::string type;
    std::string domain;
    ServiceEndpoint endpoint;
    bool operator==(const ServiceBrowseResult&) const = default;
};

// One advertised instance; destroying it withdraws the advertisement.
class ServiceAdvertisement {
public:
    virtual ~ServiceAdvertisement() = default;
};

// Browses one service type. Handlers run on the loop the browser was made with.
class ServiceBrowser {
public:
    virtual ~ServiceBrowser() = default;
    // The full current set of results, after each change.
    std::function<void(const std::vector<ServiceBrowseResult>&)> onResults;
    std::function<void(const Error&)> onFailed;
    virtual void start() = 0;
    // After cancel no handler runs.
    virtual void cancel() = 0;
};

// DNS-SD: advertise an instance of a type on a port, and browse a type.
class ServiceDiscovery {
public:
    virtual ~ServiceDiscovery() = default;
    virtual std::unique_ptr<ServiceAdvertisement> advertise(RunLoop& loop, const std::string& name,
                                                            const std::string& type, std::uint16_t port) = 0;
    virtual std::shared_ptr<ServiceBrowser> browse(RunLoop& loop, const std::string& type) = 0;
};

}

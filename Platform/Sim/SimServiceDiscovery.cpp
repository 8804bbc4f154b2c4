#include "Platform/Sim/SimServiceDiscovery.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

namespace {
class SimBrowser;
}

struct SimServiceDiscovery::Registry {
    struct Entry {
        int id;
        ServiceBrowseResult result;
    };
    std::vector<Entry> entries;
    std::vector<std::weak_ptr<SimBrowser>> browsers;
    std::optional<Error> browseFailure;
    int nextId { 1 };
    int started { 0 };

    void changed();
};

namespace {

class SimAdvertisement final : public ServiceAdvertisement {
public:
    SimAdvertisement(std::shared_ptr<SimServiceDiscovery::Registry> registry, int id)
        : m_registry(std::move(registry)), m_id(id) {}
    ~SimAdvertisement() override {
        auto& entries = m_registry->entries;
        std::erase_if(entries, [&](const auto& e) { return e.id == m_id; });
        m_registry->changed();
    }

private:
    std::shared_ptr<SimServiceDiscovery::Registry> m_registry;
    int m_id;
};

class SimBrowser final : public ServiceBrowser, public std::enable_shared_from_this<SimBrowser> {
public:
    SimBrowser(RunLoop& loop, std::shared_ptr<SimServiceDiscovery::Registry> registry, std::string type)
        : m_loop(loop), m_registry(std::move(registry)), m_type(std::move(type)) {}

    void start() override {
        if (m_running || m_cancelled) return;
        m_running = true;
        ++m_registry->started;
        m_registry->browsers.push_back(weak_from_this());
        deliver();
    }
    void cancel() override {
        m_cancelled = true;
        m_running = false;
    }
    bool running() const { return m_running; }

    // Hands the current set to the browser's loop; a cancelled browser hears nothing.
    void deliver() {
        if (!m_running) return;
        std::vector<ServiceBrowseResult> results;
        for (const auto& e : m_registry->entries)
            if (e.result.type == m_type) results.push_back(e.result);
        const auto failure = m_registry->browseFailure;
        m_loop.post([weak = weak_from_this(), results = std::move(results), failure] {
            auto self = weak.lock();
            if (!self || !self->m_running) return;
            if (failure) {
                if (self->onFailed) self->onFailed(*failure);
            } else if (self->onResults) {
                self->onResults(results);
            }
        });
    }

private:
    RunLoop& m_loop;
    std::shared_ptr<SimServiceDiscovery::Registry> m_registry;
    std::string m_type;
    bool m_running { false };
    bool m_cancelled { false };
};

}

void SimServiceDiscovery::Registry::changed() {
    std::erase_if(browsers, [](const auto& b) { return b.expired(); });
    for (const auto& weak : browsers)
        if (auto b = weak.lock()) b->deliver();
}

SimServiceDiscovery::SimServiceDiscovery() : m_registry(std::make_shared<Registry>()) {}
SimServiceDiscovery::~SimServiceDiscovery() = default;

std::unique_ptr<ServiceAdvertisement> SimServiceDiscovery::advertise(RunLoop&, const std::string& name,
                                                                     const std::string& type, std::uint16_t port) {
    return addService(name, type, { "127.0.0.1", port });
}

std::unique_ptr<ServiceAdvertisement> SimServiceDiscovery::addService(const std::string& name, const std::string& type,
                                                                      ServiceEndpoint endpoint) {
    const int id = m_registry->nextId++;
    m_registry->entries.push_back({ id, { name, type, "local.", std::move(endpoint) } });
    m_registry->changed();
    return std::make_unique<SimAdvertisement>(m_registry, id);
}

std::shared_ptr<ServiceBrowser> SimServiceDiscovery::browse(RunLoop& loop, const std::string& type) {
    return std::make_shared<SimBrowser>(loop, m_registry, type);
}

void SimServiceDiscovery::failBrowsing(std::optional<Error> error) {
    m_registry->browseFailure = std::move(error);
    m_registry->changed();
}

std::vector<ServiceBrowseResult> SimServiceDiscovery::services() const {
    std::vector<ServiceBrowseResult> out;
    for (const auto& e : m_registry->entries) out.push_back(e.result);
    return out;
}

int SimServiceDiscovery::activeBrowsers() const {
    int n = 0;
    for (const auto& weak : m_registry->browsers)
        if (auto b = weak.lock(); b && static_cast<SimBrowser&>(*b).running()) ++n;
    return n;
}

int SimServiceDiscovery::browsersStarted() const { return m_registry->started; }

}

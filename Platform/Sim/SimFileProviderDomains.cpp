/*
 * Implements the domain calls as coroutines over one shared, scriptable object. Each first waits
 * out the delay, then reads the script, so a failure set during the wait still takes effect.
 * Domain changes update the registered list, and managers handed out for a domain work on the same
 * shared object.
 */
#include "Platform/Sim/SimFileProviderDomains.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

namespace {

class SimDomainManager final : public FileProviderManager {
public:
    SimDomainManager(std::shared_ptr<FileProviderDomains> domains) : m_domains(std::move(domains)) {}
    Task<Status> signalEnumerator(std::string container) override { return signal(m_domains, std::move(container)); }
    Task<Result<std::filesystem::path>> userVisibleURL(std::string) override { return url(m_domains); }
    std::filesystem::path temporaryDirectory() override { return m_domains->temporary; }

private:
    // Static, with the shared pointer as a parameter: the coroutine frame owns its own reference,
    // so the domains survive the sleep even if the manager is destroyed meanwhile.
    static Task<Status> signal(std::shared_ptr<FileProviderDomains> d, std::string container) {
        if (d->delay > 0) {
        const bool slept = co_await sleep(d->delay);
        (void)slept;
    }
        // A failed signal returns before the log, so `signalled` holds successful ones only.
        if (d->signalFailure) co_return Status(*d->signalFailure);
        d->signalled.push_back(std::move(container));
        co_return Status();
    }
    static Task<Result<std::filesystem::path>> url(std::shared_ptr<FileProviderDomains> d) {
        if (d->delay > 0) {
        const bool slept = co_await sleep(d->delay);
        (void)slept;
    }
        co_return Result<std::filesystem::path>(d->rootURL);
    }
    std::shared_ptr<FileProviderDomains> m_domains;
};

Task<Result<std::vector<FileProviderDomain>>> listDomains(std::shared_ptr<FileProviderDomains> d) {
    if (d->delay > 0) {
        const bool slept = co_await sleep(d->delay);
        (void)slept;
    }
    // Failed listings are counted as well.
    ++d->listings;
    if (d->listingFailure) co_return Result<std::vector<FileProviderDomain>>(*d->listingFailure);
    co_return Result<std::vector<FileProviderDomain>>(d->registered);
}

Task<Status> addSimDomain(std::shared_ptr<FileProviderDomains> d, FileProviderDomain domain) {
    if (d->delay > 0) {
        const bool slept = co_await sleep(d->delay);
        (void)slept;
    }
    if (d->addingFailure) co_return Status(*d->addingFailure);
    // `added` is a log that removal leaves alone, while `registered` is the current state. A
    // scripted failure changes neither.
    d->added.push_back(domain);
    d->registered.push_back(domain);
    co_return Status();
}

Task<Status> removeSimDomain(std::shared_ptr<FileProviderDomains> d, FileProviderDomain domain) {
    if (d->delay > 0) {
        const bool slept = co_await sleep(d->delay);
        (void)slept;
    }
    d->removed.push_back(domain);
    // Matches by identifier alone and drops each entry that has it. Removing an unknown domain is
    // still logged and succeeds.
    std::erase_if(d->registered, [&](const FileProviderDomain& r) { return r.identifier == domain.identifier; });
    co_return Status();
}

}

// shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns this object.
Task<Result<std::vector<FileProviderDomain>>> FileProviderDomains::domains() { return listDomains(shared_from_this()); }
Task<Status> FileProviderDomains::addDomain(FileProviderDomain domain) { return addSimDomain(shared_from_this(), std::move(domain)); }
Task<Status> FileProviderDomains::removeDomain(FileProviderDomain domain) {
    return removeSimDomain(shared_from_this(), std::move(domain));
}

std::shared_ptr<FileProviderManager> FileProviderDomains::managerForDomain(const FileProviderDomain& domain) {
    if (!hasManager) return nullptr;
    // Checked only here: a manager obtained earlier keeps answering after its domain is removed.
    const bool known = std::any_of(registered.begin(), registered.end(),
                                   [&](const FileProviderDomain& r) { return r.identifier == domain.identifier; });
    if (!known) return nullptr;
    return std::make_shared<SimDomainManager>(shared_from_this());
}

}

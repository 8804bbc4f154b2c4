/*
 * Declares an in-memory domain registry whose public fields are both the script a test sets and
 * the log it reads back.
 */
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileProviderDomains.hpp"

namespace tarnwick::platform::sim {

// Records what it is asked and answers as scripted; each call takes `delay` seconds of the loop's clock.
class FileProviderDomains final : public platform::FileProviderDomains,
                                  public std::enable_shared_from_this<FileProviderDomains> {
public:
    bool canServeDomains() const override { return canServe; }
    Task<Result<std::vector<FileProviderDomain>>> domains() override;
    Task<Status> addDomain(FileProviderDomain domain) override;
    Task<Status> removeDomain(FileProviderDomain domain) override;
    std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain) override;

    bool canServe { true };
    // At zero or below, the calls skip the sleep altogether.
    double delay { 0 };
    // The current domains, which a test may fill beforehand; managerForDomain returns null for a
    // domain not listed here.
    std::vector<FileProviderDomain> registered;
    // Once set, a failure is returned by each call of its kind until the test resets it.
    std::optional<Error> listingFailure;
    std::optional<Error> addingFailure;
    std::optional<Error> signalFailure;
    bool hasManager { true };
    std::filesystem::path rootURL { "/run/sim-collection" };
    std::filesystem::path temporary { "/tmp/sim-collection" };

    int listings { 0 };
    std::vector<FileProviderDomain> added;
    std::vector<FileProviderDomain> removed;
    std::vector<std::string> signalled;
};

}

#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/HttpClient.hpp"

namespace tarnwick::platform::desktop {

// HTTP through Qt Network: certificates verified, no cookie jar, no cache, the body limited as it streams, and
// each redirect offered to the request's check before it is followed. Qt Network and what it links (Kerberos,
// the proxy library) are in a module beside the executable (tarnwick-http.so; ModuleBesideExecutable.hpp; an
// empty `module` is that one), loaded by the first request: a resting app sends none. Where the module does
// not load, every request fails with `cannotConnect` and the reason, which is logged once. Main thread only.
class DesktopHttpClient final : public HttpClient {
public:
    // `extraAuthoritiesPem`: certificate authorities trusted besides the system's, for tests only.
    explicit DesktopHttpClient(std::vector<std::string> extraAuthoritiesPem = {}, std::filesystem::path module = {});
    ~DesktopHttpClient() override;
    Cancellable send(const HttpRequest& request, Completion completion) override;

    // Hops a request with a redirect check follows at most.
    static constexpr int kMaxRedirects = 10;

private:
    std::vector<std::string> m_extraAuthorities;
    const std::filesystem::path m_module;
    std::shared_ptr<HttpClient> m_client;
    std::optional<Error> m_failure;
};

}

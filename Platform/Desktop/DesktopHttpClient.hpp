#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Platform/HttpClient.hpp"

#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarnwick::platform::desktop {

// HTTP through Qt Network: certificates verified, no cookie jar, no cache, the body limited as it streams, and
// each redirect offered to the request's check before it is followed.
class DesktopHttpClient final : public HttpClient {
public:
    // `extraAuthoritiesPem`: certificate authorities trusted besides the system's, for tests only.
    explicit DesktopHttpClient(std::vector<std::string> extraAuthoritiesPem = {});
    ~DesktopHttpClient() override;
    Cancellable send(const HttpRequest& request, Completion completion) override;

    // Hops a request with a redirect check follows at most.
    static constexpr int kMaxRedirects = 10;

private:
    void start(HttpRequest request, std::shared_ptr<Completion> done, std::shared_ptr<QPointer<QNetworkReply>> current, int hops);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::vector<std::string> m_extraAuthorities;
};

}

#pragma once
#include <memory>

#include "Platform/HttpClient.hpp"

class QNetworkAccessManager;

namespace tarnwick::platform::desktop {

// HTTP through Qt Network: certificates verified, no cookie jar, no cache, the body limited as it streams.
class DesktopHttpClient final : public HttpClient {
public:
    DesktopHttpClient();
    ~DesktopHttpClient() override;
    Cancellable send(const HttpRequest& request, Completion completion) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

}

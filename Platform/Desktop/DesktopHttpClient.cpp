/*
 * Passes each request on to a client that a shared module makes on the first send, and keeps that
 * client for later ones. If the module's entry is not found, the error is kept instead and no
 * later send tries again.
 */
#include "Platform/Desktop/DesktopHttpClient.hpp"

#include <utility>

#include "Foundation/Logger.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

DesktopHttpClient::DesktopHttpClient(std::vector<std::string> extraAuthoritiesPem, std::filesystem::path module)
    : m_extraAuthorities(std::move(extraAuthoritiesPem)), m_module(std::move(module)) {}

DesktopHttpClient::~DesktopHttpClient() = default;

Cancellable DesktopHttpClient::send(const HttpRequest& request, Completion completion) {
    if (!m_client && !m_failure) {
        auto entry = moduleEntry("tarnwick-http.so", "tarnwickMakeHttpClient", m_module);
        if (entry) {
            using Make = void (*)(const std::vector<std::string>*, std::shared_ptr<HttpClient>*);
            reinterpret_cast<Make>(*entry)(&m_extraAuthorities, &m_client);
        } else {
            static const Logger log("Tarnwick", "Network");
            log.error("{}", entry.error().message);
            m_failure = httpError(HttpErrorCode::cannotConnect, entry.error().message);
        }
    }
    if (m_client) return m_client->send(request, std::move(completion));
    auto done = std::make_shared<Completion>(std::move(completion));
    // Queued, so the caller holds its Cancellable before the completion can run. Until then a
    // cancel empties the shared slot and the queued block does nothing.
    MainQueue::shared().async([done, failure = *m_failure] {
        if (auto fn = std::exchange(*done, nullptr)) fn(failure);
    });
    return Cancellable([done] { *done = nullptr; });
}

}

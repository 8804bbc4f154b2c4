#pragma once
#include <string>
#include <vector>

#include "Platform/HttpClient.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// Answers by script; an address nobody scripted cannot be reached, as without a network.
class SimHttpClient final : public HttpClient {
public:
    explicit SimHttpClient(RunLoop& loop) : m_announcer(loop) {}

    Cancellable send(const HttpRequest& request, Completion completion) override;

    // `url` is an exact address, or a prefix ending in "*". Later rules win over earlier ones.
    void respond(std::string url, HttpResponse response, double delay = 0);
    void respond(std::string url, int statusCode, std::string body, double delay = 0);
    void fail(std::string url, Error error, double delay = 0);
    // Answers `url` with a redirect to `target`, which is followed as the request's redirect check allows.
    void redirect(std::string url, std::string target, double delay = 0);

    const std::vector<HttpRequest>& requests() const { return m_requests; }

private:
    struct Rule {
        std::string url;
        std::optional<HttpResponse> response;
        std::optional<Error> error;
        double delay { 0 };
        std::optional<std::string> redirectTo;
    };
    const Rule* match(const std::string& url) const;

    SimAnnouncer m_announcer;
    std::vector<Rule> m_rules;
    std::vector<HttpRequest> m_requests;
};

}

/*
 * Answers requests from a list of scripted rules, passing each outcome to the announcer together
 * with the rule's delay and the request's timeout. send records the request, checks its scheme,
 * finds a rule, then follows a redirect or picks the error or response. Every outcome, failures
 * included, goes through the completion and not the return value.
 */
#include "Platform/Sim/SimHttpClient.hpp"

namespace tarnwick::platform::sim {

void SimHttpClient::respond(std::string url, HttpResponse response, double delay) {
    m_rules.push_back({ std::move(url), std::move(response), std::nullopt, delay });
}

void SimHttpClient::respond(std::string url, int statusCode, std::string body, double delay) {
    HttpResponse r;
    r.statusCode = statusCode;
    r.body = bytesOf(body);
    respond(std::move(url), std::move(r), delay);
}

void SimHttpClient::fail(std::string url, Error error, double delay) {
    m_rules.push_back({ std::move(url), std::nullopt, std::move(error), delay });
}

void SimHttpClient::redirect(std::string url, std::string target, double delay) {
    m_rules.push_back({ std::move(url), std::nullopt, std::nullopt, delay, std::move(target) });
}

const SimHttpClient::Rule* SimHttpClient::match(const std::string& url) const {
    // Searched from newest to oldest, and exact and prefix patterns rank alike: a later prefix
    // rule hides an earlier exact one. A lone "*" leaves an empty prefix and so matches every
    // address.
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
        const auto& pattern = it->url;
        if (pattern == url) return &*it;
        if (!pattern.empty() && pattern.back() == '*' && url.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0)
            return &*it;
    }
    return nullptr;
}

Cancellable SimHttpClient::send(const HttpRequest& request, Completion completion) {
    m_requests.push_back(request);
    // Turns a result into a callback that takes no arguments. It copies the completion, because
    // both the outcome and the timeout need one and the redirect branch moves the original.
    auto finish = [completion](Result<HttpResponse> r) {
        return [completion, r] {
            if (completion) completion(r);
        };
    };
    const bool web = request.url.rfind("http://", 0) == 0 || request.url.rfind("https://", 0) == 0;
    if (!web)
        return m_announcer.reply(0, 0, finish(httpError(HttpErrorCode::badURL, "unsupported URL")), nullptr);
    const Rule* rule = match(request.url);
    auto timedOut = finish(httpError(HttpErrorCode::timedOut, "The request timed out."));
    if (!rule)
        return m_announcer.reply(0, 0, finish(httpError(HttpErrorCode::cannotConnect, "Could not connect to the server.")),
                                 nullptr);
    if (rule->redirectTo) {
        // The check sees the target before it is requested, so a refused target never appears in
        // requests().
        if (request.redirectCheck && !request.redirectCheck(*rule->redirectTo))
            return m_announcer.reply(rule->delay, request.timeout,
                                     finish(httpError(HttpErrorCode::redirectRefused, "A redirect was refused.")), timedOut);
        HttpRequest next = request;
        next.url = *rule->redirectTo;
        // The target goes through send afresh, so it is recorded, checked and matched like any
        // request: one followed redirect leaves two entries.
        return send(next, std::move(completion));
    }
    if (rule->error) return m_announcer.reply(rule->delay, request.timeout, finish(*rule->error), timedOut);
    HttpResponse response = *rule->response;
    // A scripted response without an address takes that of the request, which after a redirect is
    // the target.
    if (response.url.empty()) response.url = request.url;
    if (response.body.size() > request.maxBodyBytes)
        return m_announcer.reply(
            rule->delay, request.timeout,
            finish(httpError(HttpErrorCode::bodyTooLarge,
                             "The response was larger than " + std::to_string(request.maxBodyBytes) + " bytes.")),
            timedOut);
    return m_announcer.reply(rule->delay, request.timeout, finish(std::move(response)), timedOut);
}

}

#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::platform {

inline constexpr const char* httpErrorDomain = "tarnwick.http";
enum class HttpErrorCode : long {
    cannotConnect = 1, timedOut = 2, bodyTooLarge = 3, cancelled = 4, badURL = 5, secureConnectionFailed = 6,
    // The request's redirect check refused a hop.
    redirectRefused = 7
};

struct HttpRequest {
    std::string method { "GET" };
    std::string url {};
    std::vector<std::pair<std::string, std::string>> headers {};
    Bytes body {};
    // Seconds without an answer before the request fails.
    double timeout { 60 };
    // The body is read as it streams and the request fails as soon as it grows past this.
    std::size_t maxBodyBytes { 10 * 1024 * 1024 };
    // Off unless a caller asks: no cookie jar, no response cache. Certificates are always verified.
    bool allowsCookies { false };
    bool usesCache { false };
    // When set, each redirect's target URL is offered to it before it is followed; a refused hop ends the
    // request with `redirectRefused`. Unset: redirects are followed unless they leave https for http.
    std::function<bool(const std::string& url)> redirectCheck {};

    static HttpRequest get(std::string url) {
        HttpRequest r;
        r.url = std::move(url);
        return r;
    }
    HttpRequest& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

struct HttpResponse {
    int statusCode { 0 };
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;

    // Case-insensitive, the first of that name.
    std::optional<std::string> header(const std::string& name) const;
};

Error httpError(HttpErrorCode code, const std::string& message);
bool isHttpError(const Error& e, HttpErrorCode code);

class HttpClient {
public:
    using Completion = std::function<void(Result<HttpResponse>)>;
    virtual ~HttpClient() = default;

    // The completion runs once, on the main queue; cancelling the token drops it.
    [[nodiscard]] virtual Cancellable send(const HttpRequest& request, Completion completion) = 0;
};

}

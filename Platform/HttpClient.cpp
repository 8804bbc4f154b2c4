/*
 * Looks up response headers and builds or recognises errors of the HTTP domain.
 */
#include "Platform/HttpClient.hpp"

#include <strings.h>

namespace tarnwick::platform {

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

Error httpError(HttpErrorCode code, const std::string& message) { return Error(httpErrorDomain, long(code), message); }

// Both parts must match, since another domain may use the same number.
bool isHttpError(const Error& e, HttpErrorCode code) { return e.domain == httpErrorDomain && e.code == long(code); }

}

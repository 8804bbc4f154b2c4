#pragma once
#include <string>

#include "Foundation/Error.hpp"

namespace tarnwick {

// The error domain and codes with which a credential provider declines a request.
inline constexpr const char* ASExtensionErrorDomain = "ASExtensionErrorDomain";
enum class ASExtensionErrorCode : long { userCanceled = 1, userInteractionRequired = 100 };

// What the system hands a credential provider for answering its requests. This desktop has no system
// that hosts such providers; the tests and the executable supply their own.
class CredentialProviderExtensionContext {
public:
    virtual ~CredentialProviderExtensionContext() = default;
    virtual void cancelRequest(const Error& error) = 0;
};

// A service the system asks credentials for (a domain or a URL).
struct CredentialServiceIdentifier {
    enum class Type { domain, url };
    std::string identifier;
    Type type { Type::domain };
};

// A request for one stored credential.
struct CredentialRequest {
    CredentialServiceIdentifier serviceIdentifier;
    std::string user;
    std::string recordIdentifier;
};

}

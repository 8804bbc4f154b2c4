#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

// Asks the owner for the login password: the island's own sheet in the app, a script in tests. The answer
// is none when the owner cancelled. The text goes to the one check that asked and is wiped after it.
class OwnerPasswordPrompt {
public:
    struct Request {
        std::string reason;
        // A sentence above the field when the usual reason is not enough (the earlier login password).
        std::optional<std::string> message;
    };
    virtual ~OwnerPasswordPrompt() = default;
    virtual void ask(const Request& request, std::function<void(std::optional<std::string> password)> answer) = 0;
};

}

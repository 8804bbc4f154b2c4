#pragma once
#include <memory>
#include <string>

namespace tarnwick {

// The domain of the errors that reading and writing stored values report.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";

// A failure the user may see: the domain and code say what failed, `message` is the English sentence shown.
struct Error {
    std::string domain;
    long code { 0 };
    std::string message;
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(std::string domain, long code, std::string message, std::shared_ptr<const Error> underlying = nullptr)
        : domain(std::move(domain)), code(code), message(std::move(message)), underlying(std::move(underlying)) {}

    // An error from errno, with the system's sentence for it.
    static Error posix(int err, const std::string& context = {});

    const std::string& localizedDescription() const { return message; }
    bool operator==(const Error& o) const { return domain == o.domain && code == o.code && message == o.message; }
};

}

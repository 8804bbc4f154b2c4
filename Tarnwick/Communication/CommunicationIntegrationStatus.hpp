#pragma once
#include <string>
#include <utility>

namespace tarnwick {

// Where a database reader stands: switched off, starting or checking its access, waiting for the full disk
// access permission, working, or failed with the sentence to show. Equal when the kind is and, for a failure,
// the sentence too. Each source has its own type.
template <class Source> struct DatabaseIntegrationStatus {
    enum class Kind { disabled, checking, needsFullDiskAccess, ready, failed };
    static constexpr Kind disabled = Kind::disabled;
    static constexpr Kind checking = Kind::checking;
    static constexpr Kind needsFullDiskAccess = Kind::needsFullDiskAccess;
    static constexpr Kind ready = Kind::ready;

    Kind kind { Kind::disabled };
    // Only a failure has one.
    std::string message;

    constexpr DatabaseIntegrationStatus() = default;
    // A failure comes with its sentence through failed().
    constexpr DatabaseIntegrationStatus(Kind k) : kind(k) {}
    static DatabaseIntegrationStatus failed(std::string message) {
        DatabaseIntegrationStatus status;
        status.kind = Kind::failed;
        status.message = std::move(message);
        return status;
    }

    bool operator==(const DatabaseIntegrationStatus& o) const {
        return kind == o.kind && (kind != Kind::failed || message == o.message);
    }
};

struct NotificationIntegrationSource;
using NotificationIntegrationStatus = DatabaseIntegrationStatus<NotificationIntegrationSource>;

// Where the call detection stands; it starts disabled.
enum class CallIntegrationStatus { disabled, checking, needsAccessibility, ready };

}

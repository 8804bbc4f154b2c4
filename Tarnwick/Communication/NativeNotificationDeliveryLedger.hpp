#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// Recognises the second arrival of one notification, by its banner and by its database record, so that it
// shows once. For a minute it remembers the notifications delivered live, those delivered from the database
// and the database records already paired; each newcomer pairs with at most one earlier arrival of the other
// kind by application, content and time, and an ambiguous pairing pairs nothing. A plain value owned by its
// caller, which serialises the calls; every operation takes the current time and first drops what aged out.
struct NativeNotificationDeliveryLedger {
    static constexpr std::size_t capacity = 128;
    static constexpr double lifetime = 60;
    // Between a banner's observation and its database record's delivery.
    static constexpr double pairingWindow = 10;
    // Between a database record's ingestion and its banner's observation.
    static constexpr double bannerAfterRecordWindow = 1;

    struct Content {
        // Trimmed and in lower case.
        std::string bundle;
        std::optional<std::string> requestFingerprint;
        std::string contentFingerprint;
        bool operator==(const Content&) const = default;
    };
    struct LiveReceipt {
        std::string liveID;
        Date observedAt;
        Content content;
        bool operator==(const LiveReceipt&) const = default;
    };
    struct CanonicalReceipt {
        // The database notification's "bundle|row|identifier", the bundle as it arrived.
        std::string key;
        Date deliveredAt;
        Date ingestedAt;
        Content content;
        bool operator==(const CanonicalReceipt&) const = default;
    };
    struct ConsumedCanonical {
        std::string key;
        Date consumedAt;
        bool operator==(const ConsumedCanonical&) const = default;
    };

    // Oldest first.
    std::vector<LiveReceipt> liveReceipts;
    std::vector<CanonicalReceipt> canonicalReceipts;
    std::vector<ConsumedCanonical> consumedCanonicals;

    // Remembers a notification delivered live, once per live delivery.
    void recordLive(const AppNotificationState& notification, Date now);
    // Whether a live notification is the banner of a database record recorded at most 1 s before it was
    // observed; that record is then used up.
    bool isAlreadyDelivered(const AppNotificationState& notification, Date now);
    // A database record as the live notification it pairs with (its live delivery identifier and the time
    // it was observed), or nothing; a record pairs once.
    std::optional<AppNotificationState> reconcileDatabase(const AppNotificationState& notification, Date now);
    // Remembers a database record delivered as a new card, unless it is known or some live delivery could
    // be it.
    void recordCanonical(const AppNotificationState& notification, Date now);

    // A database record paired with the kept receipts of live deliveries, however old they are.
    static std::optional<AppNotificationState> reconcile(
        const AppNotificationState& notification, const std::vector<NativeNotificationPendingReceipt>& pendingReceipts);

    bool operator==(const NativeNotificationDeliveryLedger&) const = default;

private:
    void prune(Date now);
};

}

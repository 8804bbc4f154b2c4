#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// The notification history as stored: the entries, the identifiers the user removed (with when), the date
// before which the user cleared everything, and the pending live receipts.
struct NotificationHistorySnapshot {
    std::vector<AppNotificationState> notifications;
    std::map<std::string, Date> removedIDs;
    std::optional<Date> clearedBefore;
    std::vector<NativeNotificationPendingReceipt> pendingLiveReceipts;
    bool operator==(const NotificationHistorySnapshot&) const = default;
};

// The history's store. Its file and write queue join with the notification work; until then a load gives
// an empty snapshot and a save keeps the latest snapshot in memory.
class NotificationHistoryStore {
public:
    static NotificationHistoryStore& shared();

    NotificationHistorySnapshot load(Date now) const;
    // Hands the snapshot to the write queue; later saves replace a waiting one.
    void save(NotificationHistorySnapshot snapshot);
    // Writes a waiting snapshot at once; nothing when none waits.
    void flushPendingWrite();

    // The receipts observed within the last 24 h of `now`, oldest first, one per live delivery.
    static std::vector<NativeNotificationPendingReceipt> prunePendingReceipts(
        std::vector<NativeNotificationPendingReceipt> receipts, Date now);

    const std::optional<NotificationHistorySnapshot>& pendingSnapshot() const { return m_pending; }
    const std::optional<NotificationHistorySnapshot>& writtenSnapshot() const { return m_written; }
    int saveCount() const { return m_saves; }

private:
    std::optional<NotificationHistorySnapshot> m_pending;
    std::optional<NotificationHistorySnapshot> m_written;
    int m_saves { 0 };
};

}

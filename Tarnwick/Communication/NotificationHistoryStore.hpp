#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick::platform {
class ImageCodec;
}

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

// The history's file. A load reads it at once on the caller's thread; saves go to one serial queue, where
// a burst of them becomes one write 1 s (on the run loop's clock) after the first, carrying the last.
// The file holds message texts, codes and contact photos: it is written 0600 in a 0700 folder, and
// nothing of it is logged.
class NotificationHistoryStore {
public:
    static constexpr const char* folderName = "Tarnwick";
    static constexpr const char* fileName = "notification-history.json";
    static constexpr const char* writeQueueLabel = "tarnwick.notification-history.write";
    static constexpr double writeDelay = 1.0;
    static constexpr std::size_t maximumNotifications = 250;
    static constexpr std::size_t maximumReceipts = 250;
    static constexpr double notificationLifetime = 86'400;
    static constexpr double receiptLifetime = 86'400;
    // 25 h, an hour beyond the history, so that a removed notification read again late stays removed.
    static constexpr double removalLifetime = 90'000;
    static constexpr int photoMaximumPixels = 72;
    static constexpr double photoJpegQuality = 0.9;

    static NotificationHistoryStore& shared();
    NotificationHistoryStore();
    ~NotificationHistoryStore();
    NotificationHistoryStore(const NotificationHistoryStore&) = delete;
    NotificationHistoryStore& operator=(const NotificationHistoryStore&) = delete;

    static std::filesystem::path fileURL();

    // Never fails: a missing file is an empty history. Records that do not decode are left out and the rest
    // load; whenever something was left out, or the file is neither document, its bytes are first kept aside
    // under a dated name (and what did load is saved back).
    NotificationHistorySnapshot load(Date now);
    // Returns at once; the write follows on the queue.
    void save(NotificationHistorySnapshot snapshot, Date now);
    // Writes a waiting snapshot before returning; nothing when none waits. A delayed write still armed
    // later finds nothing unless a newer save came.
    void flush();

    // Newest first, no samples, nothing older than a day before `now`, one per state identifier, 250 at most.
    static std::vector<AppNotificationState> retainedNotifications(std::vector<AppNotificationState> list, Date now);
    // Newest first, observed within a day of `now`, one per live delivery, 250 at most.
    static std::vector<NativeNotificationPendingReceipt> prunePendingReceipts(
        std::vector<NativeNotificationPendingReceipt> receipts, Date now);
    // A photo larger than 72 pixels on a side, shrunk (JPEG when opaque, else PNG) when that is shorter.
    static Bytes compactPhoto(const Bytes& source, const platform::ImageCodec& codec);

    // Inspection: the snapshot waiting to be written, the saves handed over and the writes made.
    std::optional<NotificationHistorySnapshot> pendingSnapshot() const;
    int saveCount() const;
    int writeCount() const;
    // Compactions made (one per distinct photo not carried over from the previous write).
    int photoCompactionCount() const;
    // Waits (real time) until the queue has run what was handed to it.
    void waitForQueue();
    // Tests: forgets everything, the armed write included.
    void reset();

private:
    struct State;
    void writePending();
    std::shared_ptr<State> m_state;
};

}

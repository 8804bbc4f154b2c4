#include "Tarnwick/Communication/NotificationHistoryStore.hpp"

#include <algorithm>
#include <set>

namespace tarnwick {

namespace {
constexpr double receiptLifetime = 24 * 3600;
}

NotificationHistoryStore& NotificationHistoryStore::shared() {
    static auto* store = new NotificationHistoryStore;
    return *store;
}

NotificationHistorySnapshot NotificationHistoryStore::load(Date) const { return {}; }

void NotificationHistoryStore::save(NotificationHistorySnapshot snapshot) {
    m_pending = std::move(snapshot);
    ++m_saves;
}

void NotificationHistoryStore::flushPendingWrite() {
    if (!m_pending) return;
    m_written = std::move(m_pending);
    m_pending.reset();
}

std::vector<NativeNotificationPendingReceipt> NotificationHistoryStore::prunePendingReceipts(
    std::vector<NativeNotificationPendingReceipt> receipts, Date now) {
    std::erase_if(receipts, [&](const auto& r) { return now.timeIntervalSince(r.observedAt) > receiptLifetime; });
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const auto& a, const auto& b) { return a.observedAt < b.observedAt; });
    std::set<std::string> seen;
    std::erase_if(receipts, [&](const auto& r) { return !seen.insert(r.liveDeliveryID).second; });
    return receipts;
}

}

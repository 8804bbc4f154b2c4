// The history's bookkeeping: which notification may enter it, recording, the pairing of a live capture with
// its database record, and merging batches.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>
#include <map>

#include "Tarnwick/Communication/NativeNotificationDeliveryLedger.hpp"
#include "Tarnwick/Model/CommunicationAppRules.hpp"

namespace tarnwick {

std::string IslandViewModel::notificationRowKey(const AppNotificationState& n) {
    return n.bundleIdentifier + "|" + std::to_string(n.rowID) + "|" + n.identifier;
}

bool IslandViewModel::isNotificationEligibleForHistory(const AppNotificationState& n) const {
    if (n.isPreview) return false;
    if (removedNotificationHistoryIDs.contains(n.id())) return false;
    if (removedNotificationHistoryIDs.contains(notificationRowKey(n))) return false;
    if (notificationHistoryClearedBefore && n.historyDate() <= *notificationHistoryClearedBefore) return false;
    return true;
}

void IslandViewModel::recordNotificationInHistory(const AppNotificationState& n) {
    if (!isNotificationEligibleForHistory(n)) return;
    const std::string id = n.id();
    if (auto receipt = NativeNotificationPendingReceipt::fromLiveNotification(n)) {
        const bool known = std::any_of(pendingLiveReceipts.begin(), pendingLiveReceipts.end(),
                                       [&](const auto& r) { return r.liveDeliveryID == id; });
        if (!known) pendingLiveReceipts.push_back(std::move(*receipt));
    }
    auto history = notificationHistory.get();
    std::erase_if(history, [&](const AppNotificationState& e) { return e.id() == id; });
    history.insert(history.begin(), n);
    notificationHistory = std::move(history);
    pruneNotificationHistory(true);
}

void IslandViewModel::applyReconciledNotification(const AppNotificationState& n) {
    const std::string id = n.id();
    const auto receiptsBefore = pendingLiveReceipts.size();
    std::erase_if(pendingLiveReceipts, [&](const auto& r) { return r.liveDeliveryID == id; });
    bool changed = pendingLiveReceipts.size() != receiptsBefore;
    const std::string rowKey = notificationRowKey(n);

    // A removal of the live capture covers its database row too, so the row stays hidden when read again.
    if (const auto removed = removedNotificationHistoryIDs.find(id); removed != removedNotificationHistoryIDs.end()) {
        const Date date = removed->second;
        const auto row = removedNotificationHistoryIDs.find(rowKey);
        if (row == removedNotificationHistoryIDs.end() || row->second != date) {
            removedNotificationHistoryIDs[rowKey] = date;
            changed = true;
        }
        if (changed) saveNotificationHistory();
        return;
    }
    if (!isNotificationEligibleForHistory(n)) {
        if (notificationHistoryClearedBefore && n.historyDate() <= *notificationHistoryClearedBefore) {
            const auto row = removedNotificationHistoryIDs.find(rowKey);
            if (row == removedNotificationHistoryIDs.end() || row->second != *notificationHistoryClearedBefore) {
                removedNotificationHistoryIDs[rowKey] = *notificationHistoryClearedBefore;
                changed = true;
            }
        }
        if (changed) saveNotificationHistory();
        return;
    }

    const auto& history = notificationHistory.get();
    const auto listed = std::find_if(history.begin(), history.end(), [&](const AppNotificationState& e) { return e.id() == id; });
    if (listed != history.end() && *listed != n) {
        const auto index = listed - history.begin();
        notificationHistory.modify([&](auto& list) { list[std::size_t(index)] = n; });
        changed = true;
    }
    const auto queued = std::find_if(notificationQueue.begin(), notificationQueue.end(),
                                     [&](const AppNotificationState& e) { return e.id() == id; });
    if (queued != notificationQueue.end()) *queued = n;
    if (const auto& slot = communicationActivity.get()) {
        const auto* shown = std::get_if<AppNotificationState>(&*slot);
        if (shown && shown->id() == id && *shown != n) setCommunicationActivity(CommunicationActivity { n });
    }
    if (changed) saveNotificationHistory();
    resolveNotificationSender(n);
}

void IslandViewModel::backfillNotificationHistory(const std::vector<AppNotificationState>& batch) {
    if (batch.empty()) return;
    std::vector<AppNotificationState> rest;
    for (const auto& n : batch) {
        if (auto paired = NativeNotificationDeliveryLedger::reconcile(n, pendingLiveReceipts)) applyReconciledNotification(*paired);
        else rest.push_back(n);
    }
    if (rest.empty()) return;

    // The history holds one entry per state identifier; should it ever hold two, the first wins.
    std::map<std::string, AppNotificationState> existing;
    std::map<std::string, const AppNotificationState*> pairedRows;
    for (const auto& e : notificationHistory.get()) {
        existing.try_emplace(e.id(), e);
        if (e.liveDeliveryID && e.rowID >= 0) pairedRows.try_emplace(notificationRowKey(e), &e);
    }
    std::vector<AppNotificationState> accepted;
    for (auto m : rest) {
        // A database record that comes again keeps the live identity it was paired with.
        if (const auto paired = pairedRows.find(notificationRowKey(m)); paired != pairedRows.end()) {
            m.liveDeliveryID = paired->second->liveDeliveryID;
            m.ingestedAt = paired->second->ingestedAt;
        }
        if (!isNotificationEligibleForHistory(m)) continue;
        existing.insert_or_assign(m.id(), m);
        accepted.push_back(std::move(m));
    }
    std::vector<AppNotificationState> merged;
    merged.reserve(existing.size());
    for (auto& [id, e] : existing) merged.push_back(std::move(e));
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.historyDate() > b.historyDate(); });
    if (merged != notificationHistory.get()) notificationHistory = std::move(merged);
    pruneNotificationHistory(!accepted.empty());
    for (const auto& n : accepted) resolveNotificationSender(n);
}

}

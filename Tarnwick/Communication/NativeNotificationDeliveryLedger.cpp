#include "Tarnwick/Communication/NativeNotificationDeliveryLedger.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Communication/NotificationFingerprints.hpp"

namespace tarnwick {

namespace {

using Ledger = NativeNotificationDeliveryLedger;

constexpr std::size_t fingerprintLength = 64;

bool isFiniteLedgerDate(Date d) { return std::isfinite(d.secondsSince1970); }

// Dated no later than now and at most a lifetime before it.
bool isFresh(Date date, Date now) {
    const double age = now.timeIntervalSince(date);
    return std::isfinite(age) && age >= 0 && age <= Ledger::lifetime;
}

std::optional<Ledger::Content> contentOf(const AppNotificationState& n) {
    Ledger::Content content { fingerprintBundle(n.bundleIdentifier), notificationRequestFingerprint(n.identifier),
                              notificationContentFingerprint(n.title, n.body).value_or(std::string()) };
    if (content.bundle.empty() || content.contentFingerprint.size() != fingerprintLength) return std::nullopt;
    return content;
}

std::optional<Ledger::LiveReceipt> liveReceiptOf(const AppNotificationState& n, std::optional<Date> now) {
    if (n.isPreview || n.origin || !n.liveDeliveryID || n.liveDeliveryID->empty()) return std::nullopt;
    const Date observed = n.historyDate();
    if (!isFiniteLedgerDate(observed)) return std::nullopt;
    auto content = contentOf(n);
    if (!content) return std::nullopt;
    if (now && !isFresh(observed, *now)) return std::nullopt;
    return Ledger::LiveReceipt { *n.liveDeliveryID, observed, std::move(*content) };
}

std::optional<Ledger::CanonicalReceipt> canonicalReceiptOf(const AppNotificationState& n, std::optional<Date> now) {
    if (n.isPreview || n.origin || n.rowID < 0 || n.liveDeliveryID) return std::nullopt;
    const Date ingested = n.historyDate();
    if (!isFiniteLedgerDate(ingested) || !isFiniteLedgerDate(n.deliveredAt)) return std::nullopt;
    auto content = contentOf(n);
    if (!content) return std::nullopt;
    if (now && !isFresh(ingested, *now)) return std::nullopt;
    // Without a live delivery identifier the state identifier is the canonical key.
    return Ledger::CanonicalReceipt { n.id(), n.deliveredAt, ingested, std::move(*content) };
}

bool isCompatible(const Ledger::LiveReceipt& live, const Ledger::CanonicalReceipt& canonical) {
    return live.content.bundle == canonical.content.bundle
        && live.content.contentFingerprint == canonical.content.contentFingerprint
        && std::abs(live.observedAt.timeIntervalSince(canonical.deliveredAt)) <= Ledger::pairingWindow
        && (!live.content.requestFingerprint || live.content.requestFingerprint == canonical.content.requestFingerprint);
}

// The one live receipt a canonical receipt pairs with: of the compatible ones those with its request
// fingerprint when there are any, else all of them; none when that is not exactly one.
std::optional<std::size_t> pairing(const Ledger::CanonicalReceipt& canonical, const std::vector<Ledger::LiveReceipt>& live) {
    std::vector<std::size_t> compatible, strict;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (!isCompatible(live[i], canonical)) continue;
        compatible.push_back(i);
        if (live[i].content.requestFingerprint && live[i].content.requestFingerprint == canonical.content.requestFingerprint)
            strict.push_back(i);
    }
    const auto& candidates = strict.empty() ? compatible : strict;
    if (candidates.size() != 1) return std::nullopt;
    return candidates.front();
}

template <class T> void appendBounded(std::vector<T>& list, T entry) {
    list.push_back(std::move(entry));
    if (list.size() > Ledger::capacity) list.erase(list.begin(), list.end() - Ledger::capacity);
}

AppNotificationState pairedWith(AppNotificationState n, const Ledger::LiveReceipt& live) {
    n.liveDeliveryID = live.liveID;
    n.ingestedAt = live.observedAt;
    return n;
}

}

void Ledger::prune(Date now) {
    std::erase_if(liveReceipts, [&](const auto& r) { return !isFresh(r.observedAt, now); });
    std::erase_if(canonicalReceipts, [&](const auto& r) { return !isFresh(r.ingestedAt, now); });
    std::erase_if(consumedCanonicals, [&](const auto& r) { return !isFresh(r.consumedAt, now); });
}

void Ledger::recordLive(const AppNotificationState& notification, Date now) {
    prune(now);
    auto live = liveReceiptOf(notification, now);
    if (!live) return;
    if (std::ranges::any_of(liveReceipts, [&](const auto& r) { return r.liveID == live->liveID; })) return;
    appendBounded(liveReceipts, std::move(*live));
}

bool Ledger::isAlreadyDelivered(const AppNotificationState& notification, Date now) {
    prune(now);
    const auto live = liveReceiptOf(notification, now);
    if (!live) return false;
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < canonicalReceipts.size(); ++i) {
        const auto& c = canonicalReceipts[i];
        const double after = live->observedAt.timeIntervalSince(c.ingestedAt);
        if (!(after >= 0 && after <= bannerAfterRecordWindow) || !isCompatible(*live, c)) continue;
        if (match) return false;
        match = i;
    }
    if (!match) return false;
    std::string key = std::move(canonicalReceipts[*match].key);
    canonicalReceipts.erase(canonicalReceipts.begin() + std::ptrdiff_t(*match));
    appendBounded(consumedCanonicals, ConsumedCanonical { std::move(key), now });
    return true;
}

std::optional<AppNotificationState> Ledger::reconcileDatabase(const AppNotificationState& notification, Date now) {
    prune(now);
    const auto canonical = canonicalReceiptOf(notification, now);
    if (!canonical) return std::nullopt;
    if (std::ranges::any_of(consumedCanonicals, [&](const auto& c) { return c.key == canonical->key; }))
        return std::nullopt;
    const auto index = pairing(*canonical, liveReceipts);
    if (!index) return std::nullopt;
    const LiveReceipt live = liveReceipts[*index];
    liveReceipts.erase(liveReceipts.begin() + std::ptrdiff_t(*index));
    std::erase_if(canonicalReceipts, [&](const auto& c) { return c.key == canonical->key; });
    appendBounded(consumedCanonicals, ConsumedCanonical { canonical->key, now });
    return pairedWith(notification, live);
}

void Ledger::recordCanonical(const AppNotificationState& notification, Date now) {
    prune(now);
    auto canonical = canonicalReceiptOf(notification, now);
    if (!canonical) return;
    const auto sameKey = [&](const auto& entry) { return entry.key == canonical->key; };
    if (std::ranges::any_of(consumedCanonicals, sameKey) || std::ranges::any_of(canonicalReceipts, sameKey)) return;
    if (std::ranges::any_of(liveReceipts, [&](const auto& l) { return isCompatible(l, *canonical); })) return;
    appendBounded(canonicalReceipts, std::move(*canonical));
}

std::optional<AppNotificationState> Ledger::reconcile(const AppNotificationState& notification,
                                                      const std::vector<NativeNotificationPendingReceipt>& pendingReceipts) {
    const auto canonical = canonicalReceiptOf(notification, std::nullopt);
    if (!canonical) return std::nullopt;
    std::vector<LiveReceipt> live;
    for (const auto& p : pendingReceipts) {
        std::string bundle = fingerprintBundle(p.bundleIdentifier);
        if (p.liveDeliveryID.empty() || !isFiniteLedgerDate(p.observedAt) || bundle.empty()
            || p.contentFingerprint.size() != fingerprintLength)
            continue;
        live.push_back({ p.liveDeliveryID, p.observedAt, { std::move(bundle), p.requestIdentifierFingerprint, p.contentFingerprint } });
    }
    const auto index = pairing(*canonical, live);
    if (!index) return std::nullopt;
    return pairedWith(notification, live[*index]);
}

}

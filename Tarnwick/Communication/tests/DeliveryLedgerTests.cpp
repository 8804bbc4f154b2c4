#include <gtest/gtest.h>

#include <limits>

#include "Tarnwick/Communication/NativeNotificationDeliveryLedger.hpp"
#include "Tarnwick/Communication/NotificationFingerprints.hpp"

namespace tarnwick {
namespace {

const Date t0 = Date::fromTimeIntervalSinceReferenceDate(800000000);
Date at(double seconds) { return t0.addingTimeInterval(seconds); }

// A banner of Mail taken in live at `seenAt`.
AppNotificationState banner(std::string liveID, double seenAt, std::string identifier = "tarnwick.live.1") {
    AppNotificationState n;
    n.rowID = -1;
    n.identifier = std::move(identifier);
    n.bundleIdentifier = "com.apple.mail";
    n.appName = "Mail";
    n.title = "Ana";
    n.body = "Lunch?";
    n.deliveredAt = at(seenAt);
    n.ingestedAt = at(seenAt);
    n.liveDeliveryID = std::move(liveID);
    return n;
}

// Mail's database record of the same text.
AppNotificationState record(std::int64_t row, double deliveredAt, double ingestedAt, std::string identifier = "REQ") {
    AppNotificationState n;
    n.rowID = row;
    n.identifier = std::move(identifier);
    n.bundleIdentifier = "com.apple.Mail";
    n.appName = "Mail";
    n.title = "Ana ";
    n.body = "Lunch?";
    n.deliveredAt = at(deliveredAt);
    n.ingestedAt = at(ingestedAt);
    return n;
}

using Ledger = NativeNotificationDeliveryLedger;

TEST(DeliveryLedger, ADatabaseRecordBecomesTheLiveNotificationItFollowsOnce) {
    Ledger ledger;
    ledger.recordLive(banner("live-1", 0), at(0));
    const auto paired = ledger.reconcileDatabase(record(4711, 3, 3.5), at(3.5));
    ASSERT_TRUE(paired);
    AppNotificationState expected = record(4711, 3, 0);
    expected.liveDeliveryID = "live-1";
    EXPECT_EQ(*paired, expected);
    EXPECT_EQ(paired->id(), banner("live-1", 0).id()) << "the card keeps its identity";
    EXPECT_TRUE(ledger.liveReceipts.empty());

    EXPECT_EQ(ledger.reconcileDatabase(record(4711, 3, 3.5), at(4)), std::nullopt) << "its key is consumed";
    ledger.recordLive(banner("live-2", 4), at(4));
    EXPECT_EQ(ledger.reconcileDatabase(record(4711, 3, 3.5), at(5)), std::nullopt) << "still consumed";
    ledger.recordCanonical(record(4711, 3, 3.5), at(5));
    EXPECT_TRUE(ledger.canonicalReceipts.empty()) << "a consumed record is not recorded again";
}

TEST(DeliveryLedger, WindowsAtAndJustPastTheirEdges) {
    struct Case {
        const char* name;
        double delivered;  // the record's delivery, after the banner at 0
        double now;        // when the record arrives
        bool pairs;
    };
    const Case cases[] = {
        { "delivered 10 s after the banner", 10, 10, true },
        { "delivered 10 s before the banner", -10, 0, true },
        { "delivered just past 10 s", 10.001, 10.5, false },
        { "arriving 60 s after the banner", 3, 60, true },
        { "arriving 61 s after it: the banner aged out", 3, 61, false },
    };
    for (const auto& c : cases) {
        Ledger ledger;
        ledger.recordLive(banner("live-1", 0), at(0));
        const auto paired = ledger.reconcileDatabase(record(1, c.delivered, c.now), at(c.now));
        EXPECT_EQ(paired.has_value(), c.pairs) << c.name;
    }
}

TEST(DeliveryLedger, TheBannerOfARecordAlreadyShownIsDroppedWithinOneSecond) {
    struct Case {
        double seenAt;
        bool already;
    };
    for (const auto& c : { Case { 0, true }, Case { 0.5, true }, Case { 1, true }, Case { 1.5, false } }) {
        Ledger ledger;
        ledger.recordCanonical(record(9, 0, 0), at(0));
        ASSERT_EQ(ledger.canonicalReceipts.size(), 1u);
        EXPECT_EQ(ledger.isAlreadyDelivered(banner("live-1", c.seenAt), at(c.seenAt)), c.already) << c.seenAt;
        EXPECT_EQ(ledger.canonicalReceipts.empty(), c.already) << c.seenAt;
        EXPECT_EQ(ledger.consumedCanonicals.size(), c.already ? 1u : 0u) << c.seenAt;
    }

    // A record whose banner could already be among the live receipts is not recorded.
    Ledger ledger;
    ledger.recordLive(banner("live-1", 0), at(0));
    ledger.recordCanonical(record(9, 2, 2), at(2));
    EXPECT_TRUE(ledger.canonicalReceipts.empty());
    // Nor is one recorded twice.
    ledger.recordCanonical(record(10, 30, 30), at(30));
    ledger.recordCanonical(record(10, 30, 30), at(31));
    EXPECT_EQ(ledger.canonicalReceipts.size(), 1u);
}

TEST(DeliveryLedger, AmbiguousLiveReceiptsPairNothingUnlessOneHasTheRequestFingerprint) {
    Ledger ledger;
    ledger.recordLive(banner("live-1", 0), at(0));
    ledger.recordLive(banner("live-2", 2), at(2));
    EXPECT_EQ(ledger.reconcileDatabase(record(1, 3, 3), at(3)), std::nullopt);
    EXPECT_EQ(ledger.liveReceipts.size(), 2u) << "nothing was taken";

    ledger = Ledger {};
    ledger.recordLive(banner("live-1", 0), at(0));
    ledger.recordLive(banner("live-2", 2, "REQ"), at(2));
    const auto paired = ledger.reconcileDatabase(record(1, 3, 3), at(3));
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->liveDeliveryID, "live-2") << "the strict one";
    ASSERT_EQ(ledger.liveReceipts.size(), 1u);
    EXPECT_EQ(ledger.liveReceipts[0].liveID, "live-1");

    // A live receipt with a request fingerprint never pairs with a record without one, nor with another one.
    ledger = Ledger {};
    ledger.recordLive(banner("live-3", 0, "REQ"), at(0));
    EXPECT_EQ(ledger.reconcileDatabase(record(2, 1, 1, ""), at(1)), std::nullopt);
    EXPECT_EQ(ledger.reconcileDatabase(record(3, 1, 1, "OTHER"), at(1)), std::nullopt);
    EXPECT_TRUE(ledger.reconcileDatabase(record(4, 1, 1, "REQ"), at(1)));

    // Other content or another application pairs nothing.
    ledger = Ledger {};
    ledger.recordLive(banner("live-4", 0), at(0));
    AppNotificationState otherText = record(5, 1, 1);
    otherText.body = "Lunch!";
    AppNotificationState otherApp = record(6, 1, 1);
    otherApp.bundleIdentifier = "com.apple.mail2";
    EXPECT_EQ(ledger.reconcileDatabase(otherText, at(1)), std::nullopt);
    EXPECT_EQ(ledger.reconcileDatabase(otherApp, at(1)), std::nullopt);
}

TEST(DeliveryLedger, EntriesAgeOutAndTheListsStayBounded) {
    Ledger ledger;
    ledger.recordLive(banner("live-1", 0), at(0));
    ledger.recordLive(banner("live-1", 1), at(1));
    EXPECT_EQ(ledger.liveReceipts.size(), 1u) << "one receipt per live delivery";
    ledger.recordCanonical(record(1, 50, 50, "A"), at(50));
    ASSERT_EQ(ledger.canonicalReceipts.size(), 1u) << "delivered too long after the banner to be it";

    ledger.recordLive(banner("live-2", 60), at(60));
    ASSERT_EQ(ledger.liveReceipts.size(), 2u) << "60 s old is still fresh";
    ledger.recordLive(banner("live-3", 60.5), at(60.5));
    EXPECT_EQ(ledger.liveReceipts.front().liveID, "live-2") << "past 60 s it is gone";

    // The clock set back by more than a minute leaves every entry dated in the future: all go.
    ledger.recordLive(banner("live-4", -10), at(-10));
    ASSERT_EQ(ledger.liveReceipts.size(), 1u);
    EXPECT_EQ(ledger.liveReceipts[0].liveID, "live-4");
    EXPECT_TRUE(ledger.canonicalReceipts.empty());
    // A notification dated ahead of now takes no part.
    ledger.recordLive(banner("live-5", 0), at(-10));
    EXPECT_EQ(ledger.liveReceipts.size(), 1u);

    ledger = Ledger {};
    for (int i = 0; i < 129; ++i) ledger.recordLive(banner("live-" + std::to_string(i), 0), at(0));
    ASSERT_EQ(ledger.liveReceipts.size(), Ledger::capacity);
    EXPECT_EQ(ledger.liveReceipts.front().liveID, "live-1") << "the 129th pushed out the oldest";
    EXPECT_EQ(ledger.liveReceipts.back().liveID, "live-128");
}

TEST(DeliveryLedger, OnlyLiveAndDatabaseNotificationsWithContentTakePart) {
    struct Case {
        const char* name;
        void (*change)(AppNotificationState&);
    };
    const Case cases[] = {
        { "a sample", [](AppNotificationState& n) { n.isPreview = true; } },
        { "mirrored", [](AppNotificationState& n) { n.origin = AppNotificationOrigin::iPhone; } },
        { "no content", [](AppNotificationState& n) { n.title = ""; n.body = " "; } },
        { "no bundle", [](AppNotificationState& n) { n.bundleIdentifier = "\n"; } },
        { "not finite", [](AppNotificationState& n) { n.ingestedAt = Date { std::numeric_limits<double>::infinity() }; } },
    };
    for (const auto& c : cases) {
        Ledger ledger;
        AppNotificationState live = banner("live-1", 0);
        c.change(live);
        ledger.recordLive(live, at(0));
        EXPECT_TRUE(ledger.liveReceipts.empty()) << c.name;
        AppNotificationState row = record(1, 0, 0);
        c.change(row);
        ledger.recordCanonical(row, at(0));
        EXPECT_TRUE(ledger.canonicalReceipts.empty()) << c.name;
    }
    Ledger ledger;
    AppNotificationState negativeRow = record(-2, 0, 0);
    ledger.recordCanonical(negativeRow, at(0));
    AppNotificationState alreadyLive = record(1, 0, 0);
    alreadyLive.liveDeliveryID = "live-9";
    ledger.recordCanonical(alreadyLive, at(0));
    EXPECT_TRUE(ledger.canonicalReceipts.empty()) << "no database row, or one already paired";
}

TEST(DeliveryLedger, KeptReceiptsPairWithoutAnAgeLimit) {
    const auto twoDaysAgo = NativeNotificationPendingReceipt::fromLiveNotification(banner("live-old", -2 * 86400.0));
    ASSERT_TRUE(twoDaysAgo);
    const auto paired = Ledger::reconcile(record(7, -2 * 86400.0 + 4, 0), { *twoDaysAgo });
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->liveDeliveryID, "live-old");
    EXPECT_EQ(paired->ingestedAt, at(-2 * 86400.0));

    EXPECT_EQ(Ledger::reconcile(record(7, -2 * 86400.0 + 11, 0), { *twoDaysAgo }), std::nullopt) << "past 10 s";
    EXPECT_EQ(Ledger::reconcile(record(7, -2 * 86400.0 + 4, 0), { *twoDaysAgo, *twoDaysAgo }), std::nullopt)
        << "ambiguous";

    // Receipts that cannot stand for a delivery are passed over, an unnormalised bundle is normalised.
    NativeNotificationPendingReceipt blank = *twoDaysAgo;
    blank.liveDeliveryID = "";
    NativeNotificationPendingReceipt shortPrint = *twoDaysAgo;
    shortPrint.contentFingerprint = "abc";
    NativeNotificationPendingReceipt shouting = *twoDaysAgo;
    shouting.bundleIdentifier = " COM.APPLE.MAIL ";
    shouting.liveDeliveryID = "live-shouting";
    const auto normalised = Ledger::reconcile(record(7, -2 * 86400.0 + 4, 0), { blank, shortPrint, shouting });
    ASSERT_TRUE(normalised);
    EXPECT_EQ(normalised->liveDeliveryID, "live-shouting");
}

}
}

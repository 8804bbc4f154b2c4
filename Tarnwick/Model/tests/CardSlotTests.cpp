/*
 * Checks what the single communication slot shows and what happens to the cards that do not fit in
 * it. A notification coming in through receiveNotification is shown, queued or just recorded,
 * depending on the card in the slot; the queue moves up a short while after a card has gone.
 * Beside the slot, the tests follow the history, the list of removed entries and the receipts that
 * pair a live capture with its later database row. The model's clock is set to a fixed date, and
 * delays are tested by advancing the loop.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tarnwick/Communication/NotificationFingerprints.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

namespace tarnwick {
namespace {

const Date slotNow = Date::fromTimeIntervalSinceReferenceDate(800'000'000);

// age puts the delivery that many seconds before slotNow, and the ingestion time follows it:
// mail(2, "x", 10) was both delivered and ingested at slotNow minus 10 s. Tests that need the two
// to differ set them afterwards.
AppNotificationState mail(std::int64_t row, std::string body = "Lunch at one", double age = 0) {
    AppNotificationState n;
    n.rowID = row;
    n.identifier = "req-" + std::to_string(row);
    n.bundleIdentifier = "org.example.mail";
    n.appName = "Mail";
    n.title = "Ana";
    n.body = std::move(body);
    n.deliveredAt = slotNow.addingTimeInterval(-age);
    n.ingestedAt = n.deliveredAt;
    return n;
}

AppNotificationState fromBundle(std::int64_t row, std::string bundle) {
    AppNotificationState n = mail(row);
    n.bundleIdentifier = std::move(bundle);
    return n;
}

MessageCommunicationState message(std::string guid) {
    return { .rowID = 9, .messageGUID = std::move(guid), .chatGUID = "chat", .sender = "Ana", .body = "hey",
             .receivedAt = slotNow };
}

// sample marks the call as a preview. That matters for the slot rules: a real call swallows call
// notifications, refuses samples and goes with the calls switch, while a sample call does none of
// this.
CallCommunicationState call(std::string id, bool sample = false) {
    return { .callID = std::move(id), .caller = "Ana", .isPreview = sample };
}

// Sets the clock before a test acts, because clears, removals and ages are compared with it.
struct CardSlot : test::StartedModelFixture {
    CardSlot() { model->clock.now = slotNow; }

    std::optional<std::string> shownID() const {
        const auto& slot = model->communicationActivity.get();
        return slot ? std::optional(communicationActivityID(*slot)) : std::nullopt;
    }
    std::vector<std::string> queuedIDs() const {
        std::vector<std::string> ids;
        for (const auto& n : model->notificationQueue) ids.push_back(n.id());
        return ids;
    }
    std::vector<std::string> historyIDs() const {
        std::vector<std::string> ids;
        for (const auto& n : model->notificationHistory.get()) ids.push_back(n.id());
        return ids;
    }
};

TEST_F(CardSlot, IntakeShowsQueuesReplacesOrOnlyRecords) {
    struct Case {
        const char* name;
        std::optional<CommunicationActivity> slot;
        AppNotificationState arriving;
        // shown and queued can both be false: under a real call, a notification from the call
        // applications goes to the history and nowhere else, since the call card is already there.
        // The application is compared without regard to letter case.
        bool shown;
        bool queued;
    } cases[] {
        { "slot empty", std::nullopt, mail(1), true, false },
        { "slot busy", mail(2), mail(1), false, true },
        { "same state identifier as the card", mail(1, "old text"), mail(1), true, false },
        { "a call notification under a real call", call("c"), fromBundle(1, "com.apple.FaceTime"), false, false },
        { "a phone notification under a real call", call("c"), fromBundle(1, "COM.apple.mobilephone"), false, false },
        { "another application under a real call", call("c"), mail(1), false, true },
        { "a call notification under a sample call", call("c", true), fromBundle(1, "com.apple.FaceTime"), false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queue, history and slot are shared by the cases and reset here; the exact history check
        // below would fail on the entry of the case before.
        model->notificationQueue.clear();
        model->notificationHistory = std::vector<AppNotificationState> {};
        model->setCommunicationActivity(c.slot);
        model->receiveNotification(c.arriving);
        // The whole card is compared and not just its identifier: with the same identifier already
        // in the slot, an old card left unchanged would otherwise pass as shown.
        EXPECT_EQ(shownID() == c.arriving.id() && model->communicationActivity.get() == CommunicationActivity { c.arriving },
                  c.shown);
        EXPECT_EQ(!model->notificationQueue.empty(), c.queued);
        EXPECT_EQ(historyIDs(), std::vector { c.arriving.id() }) << "recorded in every case";
    }
}

TEST_F(CardSlot, RemovedAndClearedNotificationsAreNotTakenIn) {
    model->removedNotificationHistoryIDs[mail(1).id()] = slotNow;
    model->receiveNotification(mail(1));
    EXPECT_FALSE(shownID());
    EXPECT_TRUE(historyIDs().empty());

    // The clear lies 10 s back and its limit is inclusive: an age of 10 s falls on it and is
    // dropped, an age of 9 s is taken in.
    model->notificationHistoryClearedBefore = slotNow.addingTimeInterval(-10);
    model->receiveNotification(mail(2, "x", 10));
    EXPECT_FALSE(shownID()) << "ingested exactly at the clear";
    model->receiveNotification(mail(3, "x", 9));
    EXPECT_EQ(shownID(), mail(3).id()) << "a second later";

    AppNotificationState sample = mail(4, "x", 60);
    sample.isPreview = true;
    model->dismissCommunicationActivity();
    model->receiveNotification(sample);
    EXPECT_EQ(shownID(), sample.id()) << "a sample skips the test";
    EXPECT_EQ(historyIDs(), std::vector { mail(3).id() }) << "and is never recorded";
}

TEST_F(CardSlot, TheQueueHoldsSixReplacesInPlaceAndADisplacedCardGoesToTheFront) {
    // A message card occupies the slot, so the seven notifications that follow have to queue. It
    // also enters the history itself, which makes 7 + 1 = 8 entries there.
    model->showMessage(message("m-1"), std::nullopt);
    for (int row = 1; row <= 7; ++row) model->receiveNotification(mail(row));
    EXPECT_EQ(queuedIDs().size(), 6u);
    EXPECT_EQ(queuedIDs().back(), mail(6).id()) << "the seventh is not queued";
    EXPECT_EQ(historyIDs().size(), 8u) << "it stays in the history (with the message's own entry)";

    model->enqueueNotification(mail(3, "revised"), false);
    EXPECT_EQ(model->notificationQueue[2].body, "revised") << "same identifier: replaced in place";

    model->dismissCommunicationActivity();
    model->showNotification(mail(20));
    // The queue is already full, so putting row 20 at the front pushes row 6 out: 20, 1, 2, 3, 4,
    // 5. No time has passed since the dismissal, so the queue has not moved up in between.
    model->showCall(call("c"));
    EXPECT_EQ(queuedIDs().front(), mail(20).id()) << "the displaced card waits at the front";
    EXPECT_EQ(queuedIDs().size(), 6u);
    EXPECT_EQ(queuedIDs().back(), mail(5).id()) << "the entry at the back is pushed out";
}

TEST_F(CardSlot, DismissalsAndTheQueueAdvanceRunOnTheirDelays) {
    model->showNotification(mail(1));
    // Row 3 is 61 s old and stands first, so the advance has to skip it to reach row 2.
    model->notificationQueue = { mail(3, "old", 61), mail(2) };

    loop.advance(5.9);
    EXPECT_EQ(shownID(), mail(1).id());
    loop.advance(0.1);
    EXPECT_FALSE(shownID()) << "a notification card goes after 6 s";
    loop.advance(0.21);
    EXPECT_FALSE(shownID());
    loop.advance(0.01);
    EXPECT_EQ(shownID(), mail(2).id()) << "0.22 s later the next one, the one older than 60 s dropped on the way";
    EXPECT_TRUE(model->notificationQueue.empty());

    // Equal in every field: nothing changes, the running dismissal included.
    loop.advance(3);
    model->showNotification(mail(2));
    loop.advance(3);
    EXPECT_FALSE(shownID());

    model->showMessage(message("m-1"), std::nullopt);
    // A message goes after 10 s unless its draft holds text. Blanks and line breaks do not count
    // as text.
    model->messageReplyDraft = " \n ";
    loop.advance(10);
    EXPECT_FALSE(shownID()) << "a blank draft is no reply in progress";
    model->showMessage(message("m-2"), std::nullopt);
    model->messageReplyDraft = "On my way";
    loop.advance(10);
    EXPECT_EQ(shownID(), "m-2");
    model->scheduleCommunicationDismiss();
    EXPECT_FALSE(model->isCommunicationDismissPending()) << "a card with a reply in progress stays";
    model->messageReplyDraft = std::string();
    model->scheduleCommunicationDismiss();
    loop.advance(2.5);
    EXPECT_FALSE(shownID());
}

TEST_F(CardSlot, TheQueueAdvanceFollowsTheSwitches) {
    // A notification from the Messages application is covered by two switches. Either one is
    // enough to show it, and with both off it is taken out of the queue and dropped.
    AppNotificationState messagesNote = fromBundle(5, "com.apple.MobileSMS");
    struct Case {
        bool messages;
        bool notifications;
        bool shown;
    } cases[] { { false, true, true }, { true, false, true }, { false, false, false } };
    for (const auto& c : cases) {
        model->dismissCommunicationActivity();
        // Lets an advance started by the dismissal run its 0.22 s before the queue is filled, so
        // that the direct call below is what takes the card out.
        loop.advance(1);
        model->messagesIntegrationEnabled = c.messages;
        model->notificationIntegrationEnabled = c.notifications;
        model->notificationQueue = { messagesNote };
        model->showNextQueuedNotification();
        EXPECT_EQ(shownID() == messagesNote.id(), c.shown) << c.messages << c.notifications;
        EXPECT_TRUE(model->notificationQueue.empty());
    }
}

TEST_F(CardSlot, HeaderPreviewsAreReplacedAndKeepTheirDismissalTime) {
    model->usesHeaderCommunicationPreview = true;
    model->showNotification(mail(1));
    loop.advance(4);
    // The revision arrives at 4 s and the card still goes at 6 s, so a stream of updates cannot
    // hold the header.
    model->receiveNotification(mail(1, "revised"));
    loop.advance(2);
    EXPECT_FALSE(shownID()) << "a revision in the header keeps the first 6 s";

    model->showNotification(mail(2));
    // Outside the header this second notification would wait in the queue. A preview gives way to
    // it at once, but not to a sample, which queues.
    model->receiveNotification(mail(3));
    EXPECT_EQ(shownID(), mail(3).id()) << "a newer notification replaces a header preview";
    AppNotificationState sample = mail(4);
    sample.isPreview = true;
    model->receiveNotification(sample);
    EXPECT_EQ(shownID(), mail(3).id());
    EXPECT_EQ(queuedIDs(), std::vector { sample.id() }) << "a sample queues behind it";
}

TEST_F(CardSlot, RevisionsKeepTheFirstDeliveryAndFollowTheirFlag) {
    model->showNotification(mail(1, "first", 30));
    model->recordNotificationInHistory(mail(1, "first", 30));
    loop.advance(4);
    const int disarms = NativeNotificationBannerSuppressor::shared().disarmRequestCount();
    AppNotificationState revised = mail(1, "second", 0);
    // false means a revision without an alert. It changes the card and the history entry but keeps
    // ingestedAt 30 s back, although the revised copy carries a fresh time, and it also asks for
    // one disarm of the banner suppressor.
    model->reviseNotification(revised, false);
    const auto& shown = std::get<AppNotificationState>(*model->communicationActivity.get());
    EXPECT_EQ(shown.body, "second");
    EXPECT_EQ(shown.ingestedAt, slotNow.addingTimeInterval(-30)) << "the age of the first delivery";
    EXPECT_EQ(model->notificationHistory->front().body, "second");
    EXPECT_EQ(NativeNotificationBannerSuppressor::shared().disarmRequestCount(), disarms + 1);
    loop.advance(2);
    EXPECT_FALSE(shownID()) << "a silent revision does not restart the 6 s";

    // With a message in the slot the two notifications wait, so the flag decides over queued
    // entries here: a silent revision removes row 2, an alerting one keeps row 3 with its new
    // text.
    model->showMessage(message("m-1"), std::nullopt);
    model->enqueueNotification(mail(2), false);
    model->enqueueNotification(mail(3), false);
    model->reviseNotification(mail(2, "quiet"), false);
    model->reviseNotification(mail(3, "loud"), true);
    ASSERT_EQ(queuedIDs(), std::vector { mail(3).id() }) << "silently revised: out of the queue";
    EXPECT_EQ(model->notificationQueue[0].body, "loud") << "alerting: updated in place";

    model->reviseNotification(mail(40), true);
    EXPECT_EQ(queuedIDs().size(), 1u) << "an unknown notification is ignored";
}

TEST_F(CardSlot, ADatabaseRecordOfALiveCaptureUpdatesItInPlace) {
    AppNotificationState live = mail(-1);
    live.identifier = "tarnwick.live.a1";
    // A set liveDeliveryID becomes the identifier under which card and history know the capture,
    // so the later database copy can carry a different row and still land on it.
    live.liveDeliveryID = "a1";
    model->receiveNotification(live);
    ASSERT_EQ(shownID(), "a1");
    ASSERT_EQ(model->pendingLiveReceipts.size(), 1u);
    model->receiveNotification(live);
    EXPECT_EQ(model->pendingLiveReceipts.size(), 1u) << "a second recording adds no receipt";

    // Same application, title and text as the capture, with a real row and times 2 s and 3 s
    // later. The receipt is what matches the two; after the match it is used up.
    AppNotificationState record = mail(77);
    record.identifier = "req-77";
    record.deliveredAt = slotNow.addingTimeInterval(2);
    record.ingestedAt = slotNow.addingTimeInterval(3);
    model->receiveNotification(record);
    EXPECT_EQ(shownID(), "a1") << "one card";
    EXPECT_TRUE(model->notificationQueue.empty());
    ASSERT_EQ(historyIDs(), std::vector<std::string> { "a1" });
    EXPECT_EQ(model->notificationHistory->front().rowID, 77) << "the entry took the database copy";
    EXPECT_EQ(model->notificationHistory->front().ingestedAt, slotNow) << "with the time the banner was seen";
    EXPECT_TRUE(model->pendingLiveReceipts.empty());

    // Read again later (a backfill), the paired row keeps its live identity: no second entry.
    AppNotificationState again = record;
    again.body = "Lunch at two";
    // The receipt is gone by now, so recognising the pair must not depend on it: row 77 updates
    // the entry a1 and keeps its first time, and row 5 is added behind it.
    model->backfillNotificationHistory({ again, mail(5, "older", 100) });
    EXPECT_EQ(historyIDs(), (std::vector<std::string> { "a1", mail(5).id() }));
    EXPECT_EQ(model->notificationHistory->front().body, "Lunch at two");
    EXPECT_EQ(model->notificationHistory->front().ingestedAt, slotNow);
}

TEST_F(CardSlot, ARemovedLiveCaptureHidesItsDatabaseRowToo) {
    AppNotificationState live = mail(-1);
    live.identifier = "tarnwick.live.b2";
    live.liveDeliveryID = "b2";
    model->recordNotificationInHistory(live);
    model->removeNotificationFromHistory(live);
    EXPECT_EQ(model->removedNotificationHistoryIDs.size(), 1u) << "a live capture: only its delivery identifier";

    AppNotificationState record = mail(78);
    model->receiveNotification(record);
    EXPECT_TRUE(historyIDs().empty());
    EXPECT_FALSE(shownID());
    // Pairing notes the row's own key as removed too, with the same time as the delivery
    // identifier. Without it the backfill below would bring the row back, as the receipt is
    // already used up.
    EXPECT_EQ(model->removedNotificationHistoryIDs.at(IslandViewModel::notificationRowKey(record)),
              model->removedNotificationHistoryIDs.at("b2"));
    EXPECT_TRUE(model->pendingLiveReceipts.empty()) << "the receipt is consumed";
    model->backfillNotificationHistory({ record });
    EXPECT_TRUE(historyIDs().empty()) << "the row stays hidden under its own key";
}

TEST_F(CardSlot, RemovalAndClearTouchOnlyThePracticeListDuringAPractice) {
    model->recordNotificationInHistory(mail(1));
    model->showMessage(message("m-1"), std::nullopt);
    model->enqueueNotification(mail(2), false);
    // A clear takes the history and the queue, but leaves a message card in the slot. Its time is
    // slotNow, the same as the delivery of mail(1), so that mail stays out afterwards.
    model->clearNotificationHistory();
    EXPECT_TRUE(historyIDs().empty());
    EXPECT_TRUE(model->notificationQueue.empty());
    EXPECT_EQ(shownID(), "m-1") << "a message card stays";
    model->receiveNotification(mail(1));
    EXPECT_TRUE(historyIDs().empty()) << "delivered before the clear";

    const int savesBefore = NotificationHistoryStore::shared().saveCount();
    AppNotificationState practice = mail(3);
    practice.isPreview = true;
    practice.identifier = "tarnwick.practice.note";
    // From here the history shown is the practice list. Clearing empties that list without a save,
    // so the user's own stored history is not overwritten.
    model->practiceNotifications = std::vector { practice };
    model->loadNotificationHistory();
    model->showNotification(practice);
    model->clearNotificationHistory();
    EXPECT_TRUE(model->practiceNotifications.get()->empty());
    EXPECT_FALSE(shownID()) << "a practice sample card goes";
    EXPECT_EQ(NotificationHistoryStore::shared().saveCount(), savesBefore) << "nothing saved";
}

TEST_F(CardSlot, TheCaptureServicesCallbacksReachTheSlotAndHoldTheModelWeakly) {
    model->notificationIntegrationEnabled = false;
    model->bindNotificationCenterService();
    auto& service = *model->notificationCenterService;
    EXPECT_FALSE(service.suppressMessagesNotifications);
    service.onNotification(mail(1));
    EXPECT_EQ(shownID(), mail(1).id());
    service.onStatusChange(NotificationIntegrationStatus::ready);
    EXPECT_EQ(model->notificationIntegrationStatus.get(), NotificationIntegrationStatus::ready);

    model->messagesIntegrationEnabled = true;
    for (auto [status, suppressed] : { std::pair { MessagesIntegrationStatus(MessagesIntegrationStatus::ready), true },
                                       std::pair { MessagesIntegrationStatus(MessagesIntegrationStatus::checking), false },
                                       std::pair { MessagesIntegrationStatus::failed("no"), false } }) {
        model->handleMessagesStatus(status);
        EXPECT_EQ(service.suppressMessagesNotifications, suppressed);
    }

    // Copied out first, because service is reached through the model and must not be touched after
    // the reset. The copy stays callable and must find the model gone.
    auto onNotification = service.onNotification;
    model.reset();
    onNotification(mail(2));  // nothing, and no crash
}

TEST_F(CardSlot, TheSwitchesAreStoredThenApplied) {
    auto& defaults = UserDefaults::standard();
    model->receiveNotification(fromBundle(1, "com.apple.MobileSMS"));
    // Rows 2 and 3 wait behind a card from Messages; switching off drops the mail and spares both
    // Messages entries, the one in the queue and the one in the slot.
    model->enqueueNotification(mail(2), false);
    model->enqueueNotification(fromBundle(3, "com.apple.messages"), false);
    model->notificationIntegrationEnabled = false;
    EXPECT_EQ(defaults.object(IslandViewModel::notificationsIntegrationKey), PlistValue(false));
    EXPECT_EQ(queuedIDs(), std::vector { fromBundle(3, "com.apple.messages").id() });
    EXPECT_EQ(shownID(), fromBundle(1, "com.apple.MobileSMS").id()) << "a Messages notification card stays";
    EXPECT_EQ(model->notificationIntegrationStatus.get(), NotificationIntegrationStatus::disabled);
    model->notificationIntegrationEnabled = true;
    model->showNotification(mail(4));
    model->notificationIntegrationEnabled = false;
    EXPECT_FALSE(shownID()) << "a mail card goes";

    model->accessoryCardsEnabled = true;
    // Starting is delayed: switching off after 1 s calls off the start, and the second,
    // uninterrupted 1.5 s is enough for it.
    loop.advance(1);
    model->accessoryCardsEnabled = false;
    loop.advance(1);
    EXPECT_FALSE(model->accessoryConnections->isRunning()) << "a quick off cancels the start";
    model->accessoryCardsEnabled = true;
    loop.advance(1.5);
    EXPECT_TRUE(model->accessoryConnections->isRunning());

    model->showCall(call("c"));
    model->callsIntegrationEnabled = false;
    EXPECT_FALSE(shownID()) << "a real call card goes";
    model->callsIntegrationEnabled = true;
    model->showCall(call("s", true));
    model->callsIntegrationEnabled = false;
    EXPECT_EQ(shownID(), "s") << "a sample call stays";
}

TEST_F(CardSlot, SamplesAreRefusedWhileARealCallOrAReplyHasTheIsland) {
    using Kind = IslandViewModel::CommunicationPreviewKind;
    const std::string callRefusal = "Finish the current call on this computer before opening a preview.";
    const std::string sendingRefusal = "Wait for your message reply to finish sending before opening a preview.";
    const std::string replyRefusal = "Finish or clear your message reply on this computer before opening a preview.";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> refusal;
    } cases[] {
        { "a real call", [&] { model->showCall(call("c")); }, callRefusal },
        { "a sample call", [&] { model->showCall(call("s", true)); }, std::nullopt },
        { "a reply being sent", [&] { model->showMessage(message("m"), std::nullopt); model->isSendingMessageReply = true; },
          sendingRefusal },
        { "a draft", [&] { model->showMessage(message("m"), std::nullopt); model->messageReplyDraft = "Sure"; }, replyRefusal },
        { "an empty draft", [&] { model->showMessage(message("m"), std::nullopt); }, std::nullopt },
    };
    for (const auto& c : cases) {
        // Refusals depend on what has the island and not on the kind of sample asked for, so each
        // case is tried with the four kinds.
        for (Kind kind : { Kind::notification, Kind::message, Kind::phoneCall, Kind::faceTime }) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(kind)));
            model->dismissCommunicationActivity();
            c.arrange();
            EXPECT_EQ(model->showCommunicationPreview(kind), c.refusal);
        }
    }

    model->dismissCommunicationActivity();
    ASSERT_FALSE(model->showCommunicationPreview(Kind::notification));
    const auto first = shownID();
    ASSERT_FALSE(model->showCommunicationPreview(Kind::notification)) << "a second request shows a new sample";
    EXPECT_NE(shownID(), first);
    EXPECT_TRUE(first->starts_with("|-1|tarnwick.notification.preview."));
    for (const auto& id : historyIDs()) EXPECT_EQ(id.find("preview"), std::string::npos) << "samples never enter the history";
    ASSERT_FALSE(model->showCommunicationPreview(Kind::message));
    const auto sampleMessage = std::get<MessageCommunicationState>(*model->communicationActivity.get());
    ASSERT_FALSE(model->showCommunicationPreview(Kind::phoneCall));
    const auto sampleCall = std::get<CallCommunicationState>(*model->communicationActivity.get());
    EXPECT_TRUE(sampleCall.callID.starts_with("tarnwick.call.preview."));
    EXPECT_EQ(sampleCall.caller, sampleMessage.sender) << "one sample contact";
    loop.advance(20);
    EXPECT_FALSE(shownID()) << "a sample call goes after 20 s";
}

TEST_F(CardSlot, ContactNamesLookUpOncePerKeyAndSaveOnlyOnAChange) {
    // An address in the title is worth a lookup, a plain name is not. The key joins identifier,
    // title and text, and the loop is not run, so the first lookup is still under way when the
    // second request comes.
    AppNotificationState byAddress = mail(1);
    byAddress.title = "ana@example.org";
    model->resolveNotificationSender(byAddress);
    model->resolveNotificationSender(byAddress);
    model->resolveNotificationSender(mail(2));
    EXPECT_EQ(model->contactResolutionInFlight,
              std::set<std::string> { "notification:" + byAddress.id() + "|ana@example.org|Lunch at one" })
        << "one lookup per key; a plain word is not looked up";

    byAddress.contactImageData = bytesOf("old picture");
    model->recordNotificationInHistory(byAddress);
    model->showMessage(message("m-1"), std::nullopt);
    model->enqueueNotification(byAddress, false);
    const int saves = NotificationHistoryStore::shared().saveCount();
    // One resolved contact updates the history entry and the queued copy with the same identifier,
    // yet causes a single save.
    model->applyResolvedContact({ "Ana Berg", std::nullopt }, byAddress.id());
    const auto& listed = *std::find_if(model->notificationHistory->begin(), model->notificationHistory->end(),
                                       [&](const auto& n) { return n.id() == byAddress.id(); });
    EXPECT_EQ(listed.title, "Ana Berg");
    EXPECT_EQ(listed.contactImageData, bytesOf("old picture")) << "no picture: the old one stays";
    EXPECT_EQ(model->notificationQueue.front().title, "Ana Berg");
    EXPECT_EQ(NotificationHistoryStore::shared().saveCount(), saves + 1);
    model->applyResolvedContact({ "Ana Berg", std::nullopt }, byAddress.id());
    EXPECT_EQ(NotificationHistoryStore::shared().saveCount(), saves + 1) << "nothing changed, nothing saved";

    // Being listed means that identifier and title both match. The history and the queue now carry
    // the new name, so a result meant for the old address finds nothing.
    EXPECT_FALSE(model->isNotificationStillListed(byAddress)) << "renamed everywhere: a stale lookup is dropped";
    AppNotificationState renamed = byAddress;
    renamed.title = "Ana Berg";
    EXPECT_TRUE(model->isNotificationStillListed(renamed));
}

// Each switch is on by default, and a value that is not a boolean counts like a missing one: the
// text "no" does not switch it off, while a stored false does, as shown for call video.
TEST(CommunicationSwitches, FreshAndNonBooleanValues) {
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(IslandViewModel::loadNotificationIntegrationEnabled(defaults));
    EXPECT_TRUE(IslandViewModel::loadCallsIntegrationEnabled(defaults));
    EXPECT_TRUE(IslandViewModel::loadCallVideoEnabled(defaults));
    for (const char* key : { IslandViewModel::notificationsIntegrationKey, IslandViewModel::callsIntegrationKey,
                             IslandViewModel::callVideoKey })
        defaults.set(key, std::string("no"));
    EXPECT_TRUE(IslandViewModel::loadNotificationIntegrationEnabled(defaults));
    EXPECT_TRUE(IslandViewModel::loadCallsIntegrationEnabled(defaults));
    EXPECT_TRUE(IslandViewModel::loadCallVideoEnabled(defaults));
    defaults.set(IslandViewModel::callVideoKey, false);
    EXPECT_FALSE(IslandViewModel::loadCallVideoEnabled(defaults));
}

}
}

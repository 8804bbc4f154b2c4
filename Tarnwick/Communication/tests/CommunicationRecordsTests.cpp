#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Json.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/CommunicationIntegrationStatus.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"

namespace tarnwick {
namespace {

AppNotificationState mailNotification(std::int64_t row = 4711, std::string identifier = "R") {
    AppNotificationState n;
    n.rowID = row;
    n.identifier = std::move(identifier);
    n.bundleIdentifier = "com.apple.mail";
    n.appName = "Mail";
    n.title = "Ana";
    n.body = "Lunch?";
    n.deliveredAt = Date::fromTimeIntervalSinceReferenceDate(800000000.5);
    return n;
}

MessageCommunicationState textMessage() {
    MessageCommunicationState m;
    m.rowID = 88;
    m.messageGUID = "Guid-1";
    m.chatGUID = "chat-1";
    m.sender = "Ana";
    m.body = "On my way";
    m.service = "SMS";
    m.receivedAt = Date::fromTimeIntervalSinceReferenceDate(800000100);
    return m;
}

CallCommunicationState ringingCall() {
    CallCommunicationState c;
    c.callID = "call-1";
    c.caller = "Ana";
    return c;
}

TEST(CommunicationRecords, StateIdentifierAndTheBannerToDisarm) {
    AppNotificationState live = mailNotification();
    live.liveDeliveryID = "live-1";
    AppNotificationState otherLive = live;
    otherLive.liveDeliveryID = "live-2";
    AppNotificationState revised = mailNotification();
    revised.body = "Lunch at one?";
    AppNotificationState preview = mailNotification();
    preview.isPreview = true;
    MessageCommunicationState previewMessage = textMessage();
    previewMessage.isPreview = true;
    CallCommunicationState previewCall = ringingCall();
    previewCall.isPreview = true;

    using Activity = std::optional<CommunicationActivity>;
    struct Case {
        const char* name;
        Activity previous;
        Activity next;
        std::optional<std::string> previousID;
        std::optional<std::string> disarmed;
    };
    const Case cases[] = {
        { "a live delivery over every other field", live, std::nullopt, "live-1", "live-1" },
        { "another live delivery of the same row", live, otherLive, "live-1", "live-1" },
        { "three parts", mailNotification(), std::nullopt, "com.apple.mail|4711|R", "com.apple.mail|4711|R" },
        { "a negative row with its sign", mailNotification(-1), std::nullopt, "com.apple.mail|-1|R", "com.apple.mail|-1|R" },
        { "bars inside a part left alone", mailNotification(3, "a|b"), std::nullopt, "com.apple.mail|3|a|b",
          "com.apple.mail|3|a|b" },
        { "a message as its Messages notification", textMessage(), std::nullopt, "com.apple.MobileSMS|88|Guid-1",
          "com.apple.MobileSMS|88|Guid-1" },
        { "a revision in place", mailNotification(), revised, "com.apple.mail|4711|R", std::nullopt },
        { "a card replaced by a call", mailNotification(), ringingCall(), "com.apple.mail|4711|R",
          "com.apple.mail|4711|R" },
        { "a message replaced by its notification", textMessage(), messagesNotification(textMessage()),
          "com.apple.MobileSMS|88|Guid-1", std::nullopt },
        { "letter case counts", mailNotification(1, "r"), mailNotification(1, "R"), "com.apple.mail|1|r",
          "com.apple.mail|1|r" },
        { "a sample notification", preview, mailNotification(5), std::nullopt, std::nullopt },
        { "a sample message", previewMessage, std::nullopt, std::nullopt, std::nullopt },
        { "a call", ringingCall(), mailNotification(), std::nullopt, std::nullopt },
        { "a sample call", previewCall, std::nullopt, std::nullopt, std::nullopt },
        { "nothing", std::nullopt, mailNotification(), std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nativeNotificationStateID(c.previous), c.previousID) << c.name;
        EXPECT_EQ(nativeBannerStateIDToDisarm(c.previous, c.next), c.disarmed) << c.name;
    }
    // A sample keeps its state identifier as a record; it only stands for no system banner.
    EXPECT_EQ(preview.id(), "com.apple.mail|4711|R");
}

TEST(CommunicationRecords, ActivityIdentityAndEquality) {
    AppNotificationState notification = mailNotification(1, "x");
    MessageCommunicationState message = textMessage();
    message.messageGUID = "x";
    CallCommunicationState call = ringingCall();
    call.callID = "x";
    EXPECT_EQ(communicationActivityID(message), "x");
    EXPECT_EQ(communicationActivityID(notification), "com.apple.mail|1|x");
    EXPECT_EQ(communicationActivityID(call), "x");
    EXPECT_NE(CommunicationActivity(message), CommunicationActivity(call)) << "same identifier, other case";

    CallCommunicationState muted = call;
    muted.isMuted = true;
    EXPECT_NE(muted, call);
    EXPECT_NE(CommunicationActivity(muted), CommunicationActivity(call));

    // One optional of a notification at a time: absent against present, and bytes by content.
    AppNotificationState photo = notification;
    photo.contactImageData = Bytes { 1, 2, 3 };
    AppNotificationState samePhoto = notification;
    samePhoto.contactImageData = Bytes { 1, 2, 3 };
    EXPECT_EQ(photo, samePhoto);
    AppNotificationState otherPhoto = notification;
    otherPhoto.contactImageData = Bytes { 1, 2, 4 };
    EXPECT_NE(photo, otherPhoto);
    for (auto change : { +[](AppNotificationState& n) { n.contactImageData = Bytes {}; },
                         +[](AppNotificationState& n) { n.ingestedAt = n.deliveredAt; },
                         +[](AppNotificationState& n) { n.origin = AppNotificationOrigin::iPhone; },
                         +[](AppNotificationState& n) { n.liveDeliveryID = n.id(); } }) {
        AppNotificationState changed = notification;
        change(changed);
        EXPECT_NE(changed, notification);
    }
}

TEST(CommunicationRecords, StatusesCompareTheirFailureSentences) {
    using Status = NotificationIntegrationStatus;
    EXPECT_EQ(Status(), Status::disabled);
    EXPECT_EQ(Status::failed("The database could not be read."), Status::failed("The database could not be read."));
    EXPECT_NE(Status::failed("The database could not be read."), Status::failed("Another sentence."));
    EXPECT_NE(Status::failed(""), Status::ready);
    EXPECT_NE(Status(Status::checking), Status::needsFullDiskAccess);
    EXPECT_EQ(MessagesIntegrationStatus::failed("x").message, "x");
    static_assert(!std::is_same_v<MessagesIntegrationStatus, NotificationIntegrationStatus>);
}

// A record with every field, and its JSON with the keys in declared order.
AppNotificationState fullRecord() {
    AppNotificationState n = mailNotification(-1, "tarnwick.live.9");
    n.contactImageData = Bytes { 'h', 'i', '!', '?' };
    n.ingestedAt = Date::fromTimeIntervalSinceReferenceDate(800000001.25);
    n.origin = AppNotificationOrigin::iPhone;
    n.liveDeliveryID = "live-9";
    return n;
}
constexpr const char* fullRecordJson =
    R"({"rowID":-1,"identifier":"tarnwick.live.9","bundleIdentifier":"com.apple.mail","appName":"Mail",)"
    R"("title":"Ana","contactImageData":"aGkhPw==","body":"Lunch?","deliveredAt":800000000.5,"isPreview":false,)"
    R"("ingestedAt":800000001.25,"origin":"iPhone","liveDeliveryID":"live-9"})";

TEST(NotificationRecordJson, RoundTripsInKeyOrderWithoutAbsentOptionals) {
    EXPECT_EQ(encodeJson(fullRecord()).value(), fullRecordJson);
    EXPECT_EQ(decodeJson<AppNotificationState>(std::string(fullRecordJson)).value(), fullRecord());

    const AppNotificationState bare = mailNotification();
    const std::string bareJson = R"({"rowID":4711,"identifier":"R","bundleIdentifier":"com.apple.mail",)"
                                 R"("appName":"Mail","title":"Ana","body":"Lunch?","deliveredAt":800000000.5,)"
                                 R"("isPreview":false})";
    EXPECT_EQ(encodeJson(bare).value(), bareJson);
    EXPECT_EQ(decodeJson<AppNotificationState>(bareJson).value(), bare);

    // Null optionals read as absent; unknown keys and another order are no matter.
    auto loose = nlohmann::json::parse(bareJson);
    for (const char* key : { "contactImageData", "ingestedAt", "origin", "liveDeliveryID" }) loose[key] = nullptr;
    loose["futureField"] = { 1, 2 };
    EXPECT_EQ(decodeJson<AppNotificationState>(loose.dump()).value(), bare) << loose.dump();
}

TEST(NotificationRecordJson, RefusesARecordWithAMissingKeyAWrongTypeOrAnUnknownOrigin) {
    const auto full = nlohmann::json::parse(fullRecordJson);
    struct Case {
        const char* key;
        nlohmann::json wrong;
    };
    const Case cases[] = {
        { "rowID", "4711" }, { "rowID", 1.5 }, { "identifier", 1 }, { "bundleIdentifier", false },
        { "appName", nlohmann::json::array() }, { "title", 2 }, { "body", nlohmann::json::object() },
        { "deliveredAt", "2026-01-01" }, { "isPreview", 0 }, { "contactImageData", 12 },
        { "contactImageData", "not base64" }, { "ingestedAt", true }, { "origin", "iPad" }, { "origin", "iphone" },
        { "liveDeliveryID", 9 },
    };
    for (const auto& c : cases) {
        auto j = full;
        j[c.key] = c.wrong;
        EXPECT_FALSE(decodeJson<AppNotificationState>(j.dump())) << c.key << " = " << c.wrong.dump();
    }
    for (const char* key : { "rowID", "identifier", "bundleIdentifier", "appName", "title", "body", "deliveredAt",
                             "isPreview" }) {
        auto j = full;
        j.erase(key);
        EXPECT_FALSE(decodeJson<AppNotificationState>(j.dump())) << "without " << key;
        j = full;
        j[key] = nullptr;
        EXPECT_FALSE(decodeJson<AppNotificationState>(j.dump())) << key << " null";
    }
}

TEST(NotificationRecordJson, ARecordDecodesOnItsOwnInsideADocument) {
    auto document = nlohmann::json::parse(std::string("[") + fullRecordJson + R"(,{"rowID":"bad"}])");
    const auto parsed = JsonDocument::parse(document.dump());
    ASSERT_TRUE(parsed);
    const auto records = parsed->root().elements();
    ASSERT_EQ(records.size(), 2u);
    const auto first = decodeAppNotificationState(records[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, fullRecord());
    const auto second = decodeAppNotificationState(records[1]);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().codingPath, (std::vector<std::string> { "Index 1", "rowID" }));
}

}
}

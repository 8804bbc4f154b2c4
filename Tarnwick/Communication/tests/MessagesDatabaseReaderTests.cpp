/*
 * Builds small Messages databases with a fixture builder, polls them through
 * MessagesDatabaseReader and compares the results. The first test covers how a row turns into a
 * message and which rows are dropped, the second how a long backlog is split and when the file is
 * opened, the third how errors are told apart. A poll takes the last row seen and a baseline flag,
 * and the rowID it returns is where the next poll goes on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/Paths.hpp"
#include "Tarnwick/Communication/MessagesDatabaseReader.hpp"
#include "Tests/Support/MessagesFixtures.hpp"

namespace tarnwick {
namespace {

using testing::MessagesDatabaseBuilder;
using Message = MessagesDatabaseBuilder::Message;

class MessagesDatabaseReaderTest : public ::testing::Test {
protected:
    std::filesystem::path path = Paths::home() / "Library/Messages/chat.db";
};

// Fills in the four fields the tests vary; the others keep the builder's defaults until a test
// changes them.
Message incoming(std::string guid, std::optional<std::string> text, std::int64_t handle = 0, std::int64_t date = 700000000) {
    Message m;
    m.guid = std::move(guid);
    m.text = std::move(text);
    m.handle = handle;
    m.date = date;
    return m;
}

TEST_F(MessagesDatabaseReaderTest, ReadsIncomingMessagesWithTheirChatSenderLabelAndDate) {
    MessagesDatabaseBuilder db(path);
    const auto ann = db.addHandle("+15550100100");
    const auto older = db.addChat("chat-old", "Old", "SMS");
    const auto newer = db.addChat("chat-new", "", "");
    const auto group = db.addChat("chat-group", "Team", "iMessage");

    auto a = db.addMessage(incoming("g1", "Hello", ann));
    db.join(older, a);
    db.join(newer, a);  // the chat with the highest row is taken
    // 700000000 seconds times 10^9 gives 7 * 10^17, the instant of g1 in nanoseconds. With no text
    // the reader has to decode attributedBody.
    Message fromBody = incoming("g2", std::nullopt, 0, 700000000LL * 1000000000LL);
    fromBody.attributedBody = testing::typedStreamAttributedString("From the body");
    fromBody.service = "SMS";
    db.join(group, db.addMessage(fromBody));
    // This row and the next three have readable text and one flag that must drop them, so a
    // missing filter shows up as an extra message.
    Message outgoing = incoming("g3", "Mine");
    outgoing.isFromMe = true;
    db.addMessage(outgoing);
    Message system = incoming("g4", "System");
    system.isSystemMessage = true;
    db.addMessage(system);
    Message retracted = incoming("g5", "Unsent");
    retracted.dateRetracted = 5;
    db.addMessage(retracted);
    Message emptyRow = incoming("g5b", "Empty");
    emptyRow.isEmpty = true;
    db.addMessage(emptyRow);
    // The text holds just the attachment placeholder and spaces, which count as no text, so the
    // body comes from the attachment's type. The upper-case IMAGE shows that the type is compared
    // without regard to case.
    const auto photo = db.addMessage(incoming("g6", "\uFFFC  ", 0, 10000000000LL));
    db.addAttachment(photo, "IMAGE/heic");
    const auto sticker = db.addMessage(incoming("g7", ""));
    db.addAttachment(sticker, "image/png");
    // A sticker beats a plain image on the same message: the body is Sticker, not Photo.
    db.addAttachment(sticker, "image/png", true);
    db.addAttachment(db.addMessage(incoming("g8", std::nullopt)), "audio/amr");
    db.addAttachment(db.addMessage(incoming("g9", std::nullopt)), "application/pdf");
    db.addAttachment(db.addMessage(incoming("g9b", std::nullopt)), "video/mp4");
    // The length is given because a NUL would end the literal: three bytes of UTF-8 for U+FFFC,
    // the NUL and the space make 5.
    const auto last = db.addMessage(incoming("g10", std::string("\uFFFC\0 ", 5)));  // nothing left: skipped

    MessagesDatabaseReader reader(path);
    EXPECT_EQ(reader.poll(0, true), MessagesDatabasePoll::baseline(last));
    const auto result = reader.poll(0, false);
    ASSERT_EQ(result.kind, MessagesDatabasePoll::Kind::messages);
    EXPECT_EQ(result.rowID, last);  // the skipped last row still advances the cursor
    struct Expected {
        const char* guid;
        const char* chat;
        const char* sender;
        const char* body;
        const char* service;
    };
    // The chat's service goes before the row's, so g2 is iMessage through chat-group although its
    // row says SMS. Its sender is the chat's name since it has no handle; rows with neither chat
    // nor handle fall back to Messages.
    const Expected expected[] = {
        { "g1", "chat-new", "+15550100100", "Hello", "iMessage" },
        { "g2", "chat-group", "Team", "From the body", "iMessage" },
        { "g6", "", "Messages", "Photo", "iMessage" },
        { "g7", "", "Messages", "Sticker", "iMessage" },
        { "g8", "", "Messages", "Audio message", "iMessage" },
        { "g9", "", "Messages", "Attachment", "iMessage" },
        { "g9b", "", "Messages", "Video", "iMessage" },
    };
    ASSERT_EQ(result.messages.size(), std::size(expected));
    for (std::size_t i = 0; i < result.messages.size(); ++i) {
        const auto& m = result.messages[i];
        EXPECT_EQ(m.messageGUID, expected[i].guid);
        EXPECT_EQ(m.chatGUID, expected[i].chat) << m.messageGUID;
        EXPECT_EQ(m.sender, expected[i].sender) << m.messageGUID;
        EXPECT_EQ(m.body, expected[i].body) << m.messageGUID;
        EXPECT_EQ(m.service, expected[i].service) << m.messageGUID;
        EXPECT_FALSE(m.isPreview);
        EXPECT_FALSE(m.contactImageData);
    }
    // Seconds and nanoseconds of one instant agree; exactly 10^10 still counts seconds.
    EXPECT_EQ(result.messages[0].receivedAt, result.messages[1].receivedAt);
    EXPECT_EQ(result.messages[0].receivedAt, Date::fromTimeIntervalSinceReferenceDate(700000000));
    EXPECT_EQ(result.messages[2].receivedAt, Date::fromTimeIntervalSinceReferenceDate(1e10));
    // Nothing after the newest row: no statement, the newest row back.
    EXPECT_EQ(reader.poll(last, false), MessagesDatabasePoll::messagesUpTo(last, {}));
}

TEST_F(MessagesDatabaseReaderTest, TheStampSparesTheOpenAndAFullReadGoesOnAtTheNextPoll) {
    MessagesDatabaseBuilder db(path);
    MessagesDatabaseReader reader(path);
    EXPECT_EQ(reader.pollIfChanged(0, true), MessagesDatabasePoll::baseline(0));
    const int opens = reader.openCount();
    EXPECT_EQ(reader.pollIfChanged(0, false), MessagesDatabasePoll::messagesUpTo(0, {}));
    EXPECT_EQ(reader.openCount(), opens);

    for (int i = 1; i <= 30; ++i) db.addMessage(incoming("m" + std::to_string(i), "Text " + std::to_string(i)));
    const auto first = reader.pollIfChanged(0, false);
    // One read hands over at most 24 messages and the cursor stops at the last of them, so 30 rows
    // come as 24 and then 6.
    ASSERT_EQ(first.messages.size(), 24u);
    EXPECT_EQ(first.rowID, 24);
    // Nothing changed on disk, yet the rest comes at once.
    const auto second = reader.pollIfChanged(first.rowID, false);
    ASSERT_EQ(second.messages.size(), 6u);
    EXPECT_EQ(second.messages.front().messageGUID, "m25");
    EXPECT_EQ(second.rowID, 30);
    const int before = reader.openCount();
    EXPECT_EQ(reader.pollIfChanged(30, false), MessagesDatabasePoll::messagesUpTo(30, {}));
    EXPECT_EQ(reader.openCount(), before);
}

TEST_F(MessagesDatabaseReaderTest, ErrorsAreUnreadableOrFailedAndAFailureForcesTheNextRead) {
    MessagesDatabaseReader reader(path);
    EXPECT_EQ(reader.pollIfChanged(0, true), MessagesDatabasePoll::inaccessible());
    std::filesystem::create_directories(path.parent_path());
    {
        // The block destroys the builder before the reader looks. The file is still a database, so
        // the failure comes from the query and not from the open.
        MessagesDatabaseBuilder db(path);
        db.execute("DROP TABLE message");
    }
    const auto broken = reader.pollIfChanged(0, true);
    EXPECT_EQ(broken, MessagesDatabasePoll::failed("Messages access failed: no such table: message"));
    // The same file, unchanged, is read again after the failure.
    const int opens = reader.openCount();
    EXPECT_EQ(reader.pollIfChanged(0, false).kind, MessagesDatabasePoll::Kind::failed);
    EXPECT_EQ(reader.openCount(), opens + 1);
    std::filesystem::remove(path);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the poll.
    std::ofstream(path) << "not a database at all, just some text that is long enough";
    EXPECT_EQ(reader.pollIfChanged(0, false).kind, MessagesDatabasePoll::Kind::failed);
}

}
}

/*
 * Follows a message reply from the draft on the card to its outcome, together with the permission
 * checks around it. The plain fixture has no Messages application, so sends there fail, are
 * refused or are practice replies. The derived fixture adds a database, a running application and
 * a scripted reply tool, which lets a send be denied or succeed. Time moves only when a test
 * drives the loop, so delays can be checked to a hundredth of a second.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimProcessRunner.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Communication/MessagesDatabaseReader.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tests/Support/MessagesFixtures.hpp"

namespace tarnwick {
namespace {

// The chat identifier must match the chat in the test database and the one in the expected script.
// The guid is also the id by which the card is recognised.
MessageCommunicationState replyMessage(std::string guid, bool preview = false) {
    return { .rowID = 3, .messageGUID = std::move(guid), .chatGUID = "chat-1", .sender = "Ana", .body = "Lunch?",
             .isPreview = preview };
}

struct ReplyFlow : test::StartedModelFixture {
    // Gives nullopt when no card is on screen.
    std::optional<std::string> shownID() const {
        const auto& slot = model->communicationActivity.get();
        return slot ? std::optional(communicationActivityID(*slot)) : std::nullopt;
    }
    // The draft is set once its message is on screen, so that it belongs to that message.
    void showWithDraft(const MessageCommunicationState& message, std::string draft) {
        model->showMessage(message, std::nullopt);
        model->messageReplyDraft = std::move(draft);
    }
    // Until the reply's outcome lands; the send's confirmation reads wait on the clock between them.
    bool settleSend() {
        const auto done = [&] { return !model->isSendingMessageReply.get(); };
        // Each round lets pending work run and then moves the clock by one confirmation interval.
        // After 200 rounds it gives up and returns false, so a send that never ends fails the test
        // and does not hang it.
        for (int step = 0; step < 200; ++step) {
            if (loop.runUntil(done, 0.25)) return true;
            loop.advance(MessagesService::confirmationInterval);
        }
        return done();
    }
};

// Messages on the simulated machine: its folder and database, the application running, and the reply
// tool answering as the test says. The reply counts as sent once its row shows up.
struct ReplyFlowWithMessages : ReplyFlow {
    static constexpr const char* tool = "/usr/bin/osascript";
    std::filesystem::path path = MessagesDatabaseReader::defaultDatabasePath();
    std::unique_ptr<testing::MessagesDatabaseBuilder> db;
    std::int64_t chat { 0 };

    // The folder has to exist before the builder opens the database in it. The application must
    // also be running for a reply to go out.
    ReplyFlowWithMessages() {
        std::filesystem::create_directories(path.parent_path());
        db = std::make_unique<testing::MessagesDatabaseBuilder>(path);
        chat = db->addChat("chat-1");
        auto spec = platform::sim::AppSpec::named("Messages", std::string(messagesBundleIdentifier));
        spec.bundleURL = "/Applications/Messages.app";
        sim.workspace.launch(spec);
    }
    ~ReplyFlowWithMessages() override {
        // The database is released before its folder is deleted. The error code overload keeps a
        // failed removal from throwing out of the destructor.
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(path.parent_path(), ec);
    }
    // The answer is tied to the exact arguments, script included, so it is used only for this
    // reply text in chat-1.
    void answer(const std::string& reply, int status, std::string standardError = {}) {
        platform::ProcessOutput output;
        output.terminationStatus = status;
        output.standardError = Bytes(standardError.begin(), standardError.end());
        sim.processes.respond(tool, std::vector<std::string> { "-e", messagesReplyScript(reply, "chat-1") }, output, 0);
    }
    // Sends the draft; once the tool has run, Messages records the reply as sent.
    void sendRecorded(const std::string& reply) {
        // Counting the runs beforehand makes the wait end on this send's run and not on an earlier
        // one.
        const std::size_t runs = sim.processes.runs().size();
        model->sendMessageReply();
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(loop.runUntil([&] { return sim.processes.runs().size() > runs; }, 30));
        recordSent(reply);
    }
    void recordSent(const std::string& reply) {
        testing::MessagesDatabaseBuilder::Message m;
        // Built from the text, so different replies get different guids.
        m.guid = "sent-" + reply;
        m.text = reply;
        m.isFromMe = true;
        m.isSent = true;
        m.date = std::int64_t(Date::now().timeIntervalSinceReferenceDate());
        // The row counts for the reply only when it is joined to the chat the reply went to.
        db->join(chat, db->addMessage(m));
    }
};

// The failure ends the attempt but keeps the draft exactly as typed, outer spaces and newline
// included, so the user can try again.
TEST_F(ReplyFlow, WithoutMessagesHereTheReplyFailsOnTheCardAndTheDraftStays) {
    showWithDraft(replyMessage("m-1"), "  See you at one \n");
    model->sendMessageReply();
    EXPECT_TRUE(model->isSendingMessageReply.get());
    EXPECT_FALSE(model->isCommunicationDismissPending()) << "the card stays while it sends";
    ASSERT_TRUE(settleSend());
    EXPECT_EQ(model->messageReplyError.get(), MessagesService::unavailableReplyMessage);
    EXPECT_EQ(model->messageReplyDraft.get(), "  See you at one \n");
    EXPECT_EQ(shownID(), "m-1");
    EXPECT_FALSE(model->isCommunicationDismissPending());
    EXPECT_FALSE(model->messageReplyAttemptID);
    EXPECT_EQ(model->messagesAutomationStatus.get(), MessagesAutomationStatus::unknown) << "no permission was learnt";
}

// These sends are turned away at once: no sending state, no attempt id and an unchanged draft.
// Only the draft meant for another message gets a sentence; the other three stay silent.
TEST_F(ReplyFlow, SendsThatDoNothing) {
    struct Case {
        const char* name;
        MessageCommunicationState message;
        // The blank case ends with U+2028, the line separator, so blank covers more than ASCII
        // spaces.
        std::string draft;
        std::optional<std::string> owner;
        std::optional<std::string> error;
    } cases[] {
        { "a blank draft", replyMessage("m-1"), " \n\t\u2028 ", std::nullopt, std::nullopt },
        { "a sample message", replyMessage("tarnwick.messages.preview.1", true), "Hi", std::nullopt, std::nullopt },
        { "no chat identifier", [] { auto m = replyMessage("m-1"); m.chatGUID.clear(); return m; }(), "Hi", std::nullopt,
          std::nullopt },
        { "a draft typed for another message", replyMessage("m-1"), "Hi", "m-0",
          "That reply was typed for a different conversation." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes down the card of the previous round before the next one is shown.
        model->dismissCommunicationActivity();
        showWithDraft(c.message, c.draft);
        // Set after the helper has run, so that nothing it does can replace this owner.
        if (c.owner) model->messageReplyDraftOwner = c.owner;
        model->sendMessageReply();
        EXPECT_FALSE(model->isSendingMessageReply.get());
        EXPECT_FALSE(model->messageReplyAttemptID);
        EXPECT_EQ(model->messageReplyError.get(), c.error);
        EXPECT_EQ(model->messageReplyDraft.get(), c.draft) << "the draft stays";
    }

    // With no owner recorded the draft goes to the message on screen.
    model->dismissCommunicationActivity();
    showWithDraft(replyMessage("m-1"), "Hi");
    model->messageReplyDraftOwner.reset();
    model->sendMessageReply();
    EXPECT_TRUE(model->isSendingMessageReply.get());
}

// The sending flag drops as soon as the card is dismissed, but the attempt id stays until the
// running send comes back. That outcome is then discarded.
TEST_F(ReplyFlow, ADismissalWhileSendingDropsTheOutcome) {
    showWithDraft(replyMessage("m-1"), "Hi");
    model->sendMessageReply();
    const auto attempt = model->messageReplyAttemptID;
    ASSERT_TRUE(attempt);
    model->sendMessageReply();
    EXPECT_EQ(model->messageReplyAttemptID, attempt) << "a second tap sends nothing";
    model->dismissCommunicationActivity();
    EXPECT_FALSE(model->isSendingMessageReply.get());
    // Waiting for the late outcome is what gives the next check its meaning: before it arrives
    // there could be no error anyway.
    ASSERT_TRUE(loop.runUntil([&] { return !model->messageReplyAttemptID; }, 30));
    EXPECT_FALSE(model->messageReplyError.get()) << "no sentence without its card";
    EXPECT_FALSE(shownID());
}

TEST_F(ReplyFlow, APracticeReplyShowsSendingThenLeaves) {
    std::vector<IslandPracticeSignal> signals;
    auto listening = model->practiceEvents.sink([&](const IslandPracticeSignal& s) { signals.push_back(s); });
    showWithDraft(replyMessage("tarnwick.practice.message", true), "Sure");
    model->sendMessageReply();
    // A second tap during sending must not signal again.
    model->sendMessageReply();
    EXPECT_TRUE(model->isSendingMessageReply.get());
    EXPECT_EQ(signals, std::vector { IslandPracticeSignal::messageReplied }) << "once";
    loop.advance(0.59);
    EXPECT_TRUE(model->isSendingMessageReply.get());
    loop.advance(0.01);
    EXPECT_FALSE(model->isSendingMessageReply.get());
    EXPECT_EQ(model->messageReplyDraft.get(), "");
    loop.advance(0.44);
    EXPECT_EQ(shownID(), "tarnwick.practice.message");
    loop.advance(0.01);
    EXPECT_FALSE(shownID());
}

// Request and refresh share one slot, so either is refused while a check is running, and a new one
// may start once it ends.
TEST_F(ReplyFlow, OneAutomationCheckAtATime) {
    EXPECT_TRUE(model->startMessagesAutomationRequest());
    EXPECT_FALSE(model->startMessagesAutomationRequest());
    EXPECT_FALSE(model->startMessagesAutomationRefresh());
    ASSERT_TRUE(loop.runUntil([&] { return !model->automationCheckInFlight; }, 30));
    // Nothing launched Messages in this fixture, so the check ends without learning whether
    // permission was given.
    EXPECT_EQ(model->messagesAutomationStatus.get(), MessagesAutomationStatus::messagesNotRunning);
    EXPECT_TRUE(model->startMessagesAutomationRefresh());
    ASSERT_TRUE(loop.runUntil([&] { return !model->automationCheckInFlight; }, 30));

    // Switching Messages on twice asks once and restarts the service both times.
    model->bindMessages();
    // The binding above makes each assignment act, even the second one with the same value.
    model->messagesIntegrationEnabled = true;
    model->messagesIntegrationEnabled = true;
    EXPECT_TRUE(model->automationCheckInFlight);
    ASSERT_TRUE(loop.runUntil([&] { return !model->automationCheckInFlight; }, 30));
    EXPECT_EQ(model->messagesIntegrationStatus.get(),
              MessagesIntegrationStatus::failed(MessagesService::unavailableMessage));
}

// The same reply is first denied and then sent on one card. The denial keeps the draft for the
// second try; success empties it and clears its owner.
TEST_F(ReplyFlowWithMessages, OutcomesSetThePermissionAndASentReplyLeaves) {
    // The tool fails with status 1, and its error text is what identifies a missing permission.
    answer("Hi", 1, "execution error: Not authorized to send Apple events to Messages. (-1743)");
    showWithDraft(replyMessage("m-1"), "Hi");
    model->sendMessageReply();
    ASSERT_TRUE(settleSend());
    EXPECT_EQ(model->messagesAutomationStatus.get(), MessagesAutomationStatus::denied);
    EXPECT_EQ(model->messageReplyError.get(), MessagesSendError(MessagesSendError::Kind::automationDenied).description());
    EXPECT_EQ(model->messageReplyDraft.get(), "Hi");

    // Registered again for the same arguments, so the second try gets status 0 and no error text.
    answer("Hi", 0);
    sendRecorded("Hi");
    EXPECT_FALSE(model->messageReplyError.get()) << "a new attempt clears the sentence";
    ASSERT_TRUE(settleSend());
    EXPECT_EQ(model->messagesAutomationStatus.get(), MessagesAutomationStatus::granted);
    EXPECT_EQ(model->messageReplyDraft.get(), "");
    EXPECT_FALSE(model->messageReplyDraftOwner);
    // Stops just short of the limit: 0.44 s after the send the card is still up, and at 0.45 s it
    // is gone.
    loop.advance(0.44);
    EXPECT_EQ(shownID(), "m-1");
    loop.advance(0.01);
    EXPECT_FALSE(shownID()) << "gone 0.45 s after the send";
}

TEST_F(ReplyFlowWithMessages, ACardWithANewDraftStaysAfterASentReply) {
    answer("Hi", 0);
    showWithDraft(replyMessage("m-1"), "Hi");
    sendRecorded("Hi");
    ASSERT_TRUE(settleSend());
    ASSERT_FALSE(model->messageReplyError.get());
    // Typed before the 0.45 s are over, while the card is still waiting to leave.
    model->messageReplyDraft = "And another thing";
    // Well past the 0.45 s, so the card would be gone if the new draft had not kept it.
    loop.advance(1);
    EXPECT_EQ(shownID(), "m-1");
}

}
}

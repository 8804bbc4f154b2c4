/*
 * Tests the way of a reply from typed text to confirmed send. The text is normalised and quoted
 * into a script, the script runs as a child process, its exit status and error text are mapped to
 * a result, and unless the script failed a row in the Messages database decides whether the reply
 * left. The first tests call the text functions and the reply database directly; the fixtures
 * after them run the service on a virtual clock with simulated processes and applications.
 * MessagesAutomationTest extends that fixture to check how consent to control Messages is asked
 * for and reported.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxProcessRunner.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/UnavailableServices.hpp"
#include "Tarnwick/Communication/MessagesReplies.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tests/Support/MessagesFixtures.hpp"

namespace tarnwick {
namespace {

using Kind = MessagesSendError::Kind;
using Observation = MessagesReplyDatabase::Observation;
using testing::MessagesDatabaseBuilder;
using Message = MessagesDatabaseBuilder::Message;

TEST(MessagesReplyText, LineBreaksBecomeLineFeedsAndTheReplyIsTrimmed) {
    // CR LF counts as one break and a lone CR as another, so CR CR LF becomes two line feeds.
    // Trimming takes the line separators with it, which leaves an empty string for input made of
    // breaks and spaces.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "  one\r\ntwo\rthree\u2028four\u2029five \n", "one\ntwo\nthree\nfour\nfive" },
        { " \n\t\u2028 ", "" },
        { "\r\n\r\n", "" },
        { "a\r\r\nb", "a\n\nb" },
    };
    for (const auto& [text, normalized] : cases) EXPECT_EQ(normalizedReplyText(text), normalized) << text;
    // The literal turns line breaks into line feeds too but keeps the outer spaces, as trimming
    // belongs to normalizedReplyText.
    EXPECT_EQ(appleScriptStringLiteral(" say \"hi\" \\ back\r\nslash "), "\" say \\\"hi\\\" \\\\ back\nslash \"");
    EXPECT_EQ(appleScriptStringLiteral("\\\""), "\"\\\\\\\"\"");  // the backslash first, then the quotation mark
}

TEST(MessagesReplyText, TheScriptHoldsEachValueAsOneLiteral) {
    // Both values hold a quotation mark: left unescaped it would end the literal, and the rest of
    // the value would be read as script.
    const std::string script = messagesReplyScript("He said \"no\" \\ then\nleft", "iMessage;-;+1555\"x");
    // The script looks the chat up again just for -1728 and up to 20 times, with 19 pauses of 0.25
    // s or 4.75 s in between; another error, or -1728 at the last attempt, is raised at once. The
    // line feed of the reply stays a real line break inside the literal.
    EXPECT_EQ(script,
              "tell application id \"com.apple.MobileSMS\"\n"
              "    with timeout of 10 seconds\n"
              "        repeat with attemptIndex from 1 to 20\n"
              "            try\n"
              "                set targetChat to first chat whose id is \"iMessage;-;+1555\\\"x\"\n"
              "                exit repeat\n"
              "            on error errMsg number errNum\n"
              "                if errNum is not -1728 or attemptIndex is 20 then error errMsg number errNum\n"
              "                delay 0.25\n"
              "            end try\n"
              "        end repeat\n"
              "        send \"He said \\\"no\\\" \\\\ then\nleft\" to targetChat\n"
              "    end timeout\n"
              "end tell");
}

TEST(MessagesReplyText, ErrorNumbersAndSentencesComeOutOfTheErrorText) {
    // The text between the last opening parenthesis and the closing one after it has to be a whole
    // number with an optional sign. There is no going back to an earlier pair, so "(12) and ("
    // gives nothing, and a number too large for long long gives nothing instead of a clamped
    // value.
    const std::vector<std::pair<std::string, std::optional<long long>>> numbers {
        { "12:40: execution error: Can’t get chat id \"x\". (-1728)", -1728 },
        { "a (1) b (-1743) c", -1743 },
        { "(+5)", 5 },
        { "no number", std::nullopt },
        { "open ( only", std::nullopt },
        { "last (-1712", std::nullopt },  // no ")" after the last "("
        { "(12) and (", std::nullopt },
        { "()", std::nullopt },
        { "( -5)", std::nullopt },
        { "(-17x)", std::nullopt },
        { "(99999999999999999999)", std::nullopt },
    };
    for (const auto& [text, number] : numbers) EXPECT_EQ(appleScriptErrorNumber(text), number) << text;

    // The sentence starts after the first "execution error: " and loses the number in parentheses
    // at its end. Other parentheses stay, as in "(for now)", and so does a second prefix. When
    // nothing remains, a general sentence takes its place.
    const std::vector<std::pair<std::string, std::string>> sentences {
        { "0:180: execution error: Messages got an error: Can’t send (for now). (-1700)\n",
          "Messages got an error: Can’t send (for now)." },
        { "  plain failure  ", "plain failure" },
        { "execution error: a execution error: b (1)", "a execution error: b" },
        { " \n ", "Messages couldn’t send the reply." },
    };
    for (const auto& [text, sentence] : sentences) EXPECT_EQ(appleScriptErrorMessage(text), sentence) << text;
}

TEST(MessagesReplyText, AFinishedScriptMapsToItsError) {
    // Status 0 is a success whatever the error text says. For status 1 the number picks the error,
    // and one without its own kind, such as -10002, keeps the cleaned sentence. The byte 0xFF is
    // not valid UTF-8, so that whole text is dropped along with its -1728.
    const std::vector<std::tuple<int, std::string, MessagesSendResult>> cases {
        { 0, "warnings (-1743)", MessagesSendResult() },
        { 1, "1:2: execution error: Messages got an error: AppleEvent timed out. (-1712)\n", MessagesSendError(Kind::notConfirmed) },
        { 1, "1:2: execution error: Can’t get chat. (-1728)\n", MessagesSendError(Kind::chatUnavailable) },
        { 1, "1:2: execution error: Not authorised to send Apple events to Messages. (-1743)\n", MessagesSendError(Kind::automationDenied) },
        { 1, "31:37: execution error: Messages got an error: Invalid key form. (-10002)\n",
          MessagesSendError::scriptFailed("Messages got an error: Invalid key form.") },
        { 1, "", MessagesSendError::scriptFailed("Messages couldn’t send the reply.") },
        { 1, "bad \xFF bytes (-1728)", MessagesSendError::scriptFailed("Messages couldn’t send the reply.") },
    };
    for (const auto& [status, text, expected] : cases) {
        const MessagesSendResult result = messagesReplyScriptOutcome(status, text);
        ASSERT_EQ(result.ok(), expected.ok()) << text;
        if (!result.ok()) EXPECT_EQ(result.error(), expected.error()) << text;
    }
    EXPECT_EQ(MessagesSendError(Kind::emptyMessage).description(), "Type a reply first.");
    EXPECT_EQ(MessagesSendError::scriptFailed("It broke.").description(), "It broke.");
    EXPECT_FALSE(MessagesSendError::scriptFailed("a") == MessagesSendError::scriptFailed("b"));
}

TEST(MessagesReplyText, TheScriptsEnvironmentLeavesOutTheInjectionVariables) {
    ::setenv("DYLD_INSERT_LIBRARIES", "/tmp/a.dylib", 1);
    ::setenv("__XPC_DYLD_INSERT_LIBRARIES", "/tmp/b.dylib", 1);
    ::setenv("LD_PRELOAD", "/tmp/c.so", 1);
    ::setenv("TARNWICK_REPLY_KEPT", "yes", 1);
    // The copy is taken while the variables are set; they are removed before the checks so that a
    // failing one can't leave them to later tests.
    const auto environment = scrubbedEnvironment();
    ::unsetenv("DYLD_INSERT_LIBRARIES");
    ::unsetenv("__XPC_DYLD_INSERT_LIBRARIES");
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARNWICK_REPLY_KEPT");
    EXPECT_FALSE(environment.contains("DYLD_INSERT_LIBRARIES"));
    EXPECT_FALSE(environment.contains("__XPC_DYLD_INSERT_LIBRARIES"));
    EXPECT_FALSE(environment.contains("LD_PRELOAD"));
    EXPECT_EQ(environment.at("TARNWICK_REPLY_KEPT"), "yes");
    EXPECT_TRUE(environment.contains("HOME"));
}

// Dates as the database stores them: seconds since 2001.
std::int64_t storedSeconds(Date date) { return std::int64_t(date.timeIntervalSinceReferenceDate()); }

// A row from the user with isSent and isDelivered left at their defaults, which the reply database
// reads as still waiting. Tests add those flags or an error.
Message outgoing(std::string guid, std::optional<std::string> text, Date date) {
    Message m;
    m.guid = std::move(guid);
    m.text = std::move(text);
    m.isFromMe = true;
    m.date = storedSeconds(date);
    return m;
}

class MessagesReplyDatabaseTest : public ::testing::Test {
protected:
    std::filesystem::path path = Paths::home() / "Library/Messages/chat.db";
    Date start = Date::fromTimeIntervalSinceReferenceDate(780000000);
};

TEST_F(MessagesReplyDatabaseTest, OnlyOneMatchingReplyInTheChatAfterTheStartIsObserved) {
    MessagesDatabaseBuilder db(path);
    const auto chat = db.addChat("chat-1");
    const auto other = db.addChat("chat-2");
    // Same chat, same text, same date: what sets this row apart from the reply is that it existed
    // when the ticket was taken, and the ticket's afterRowID of 1 records that.
    db.join(chat, db.addMessage(outgoing("before", "On my way", start)));
    const MessagesReplyDatabase replies(path);
    const auto ticket = replies.ticket("chat-1", "On my way", start);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->afterRowID, 1);
    EXPECT_EQ(replies.check(*ticket), Observation::pending);  // the row before the send does not count

    struct Row {
        const char* what;
        Message message;
        bool inChat;
        Observation expected;
    };
    auto with = [](Message m, auto change) {
        change(m);
        return m;
    };
    // A match needs the chat, the sender's side, the text, a guid and a date close to the start.
    // Dates are stored in whole seconds, so 0.5 s before 780000000 is stored as 779999999 and
    // still counts, while 2 s before gives 779999998 and does not. A matching row is sent when
    // isSent or isDelivered is set, and an error such as 22 outweighs isSent.
    const std::vector<Row> rows {
        { "other chat", with(outgoing("o", "On my way", start), [](Message& m) { m.isSent = true; }), false, Observation::pending },
        { "incoming", with(outgoing("i", "On my way", start), [](Message& m) { m.isFromMe = false; m.isSent = true; }), true, Observation::pending },
        { "other text", with(outgoing("t", "On my way!", start), [](Message& m) { m.isSent = true; }), true, Observation::pending },
        { "too early", with(outgoing("e", "On my way", Date { start.secondsSince1970 - 2 }), [](Message& m) { m.isSent = true; }), true,
          Observation::pending },
        { "no guid", with(outgoing("", "On my way", start), [](Message& m) { m.isSent = true; }), true, Observation::pending },
        { "waiting", outgoing("w", " On my way\r\n", start), true, Observation::pending },
        { "sent", with(outgoing("s", "On my way", Date { start.secondsSince1970 - 0.5 }), [](Message& m) { m.isSent = true; }), true,
          Observation::sent },
        { "delivered in nanoseconds", with(outgoing("d", "On my way", start), [&](Message& m) {
              m.isDelivered = true;
              m.date = storedSeconds(start) * 1000000000LL;
          }), true, Observation::sent },
        { "from the body", with(outgoing("b", std::nullopt, start), [](Message& m) {
              m.attributedBody = testing::typedStreamAttributedString("On my way");
              m.isSent = true;
          }), true, Observation::sent },
        { "failed", with(outgoing("f", "On my way", start), [](Message& m) { m.isSent = true; m.error = 22; }), true, Observation::failed },
    };
    for (const auto& row : rows) {
        db.deleteAllMessages();
        // The older row goes back in as row 1, the number in the ticket, so the row under test
        // comes after it and one ticket serves the whole table.
        db.join(chat, db.addMessage(outgoing("before", "On my way", start), 1));
        db.join(row.inChat ? chat : other, db.addMessage(row.message));
        EXPECT_EQ(replies.check(*ticket), row.expected) << row.what;
    }
    // The same text twice since the start cannot be told apart.
    db.join(chat, db.addMessage(with(outgoing("again", "On my way", start), [](Message& m) { m.isSent = true; })));
    EXPECT_EQ(replies.check(*ticket), Observation::pending);
}

TEST_F(MessagesReplyDatabaseTest, AnUnreadableDatabaseGivesNoTicketAndChecksStayPending) {
    const MessagesReplyDatabase replies(path);
    EXPECT_FALSE(replies.ticket("chat-1", "Hi", start));
    EXPECT_EQ(replies.check({ 0, start, "chat-1", "Hi" }), Observation::pending);
    {
        MessagesDatabaseBuilder db(path);
        db.execute("DROP TABLE chat_message_join");
    }
    // A ticket needs no chat_message_join, but the check does; its failed query is reported as
    // pending, because it says nothing about the reply.
    EXPECT_TRUE(replies.ticket("chat-1", "Hi", start));
    EXPECT_EQ(replies.check({ 0, start, "chat-1", "Hi" }), Observation::pending);
}

// The service's replies against the simulated machine: a scripted tool, a fixture database, Messages as an
// application of the Sim workspace.
class MessagesReplyServiceTest : public ::testing::Test {
protected:
    static constexpr const char* tool = "/usr/bin/osascript";

    static platform::sim::AppSpec messagesApp() {
        auto spec = platform::sim::AppSpec::named("Messages", std::string(messagesBundleIdentifier));
        spec.bundleURL = "/Applications/Messages.app";
        return spec;
    }
    // The poll source gives the same inaccessible answer throughout, and checks counts the
    // confirmation reads of a reply, not the polls.
    MessagesService::Configuration configuration() {
        MessagesService::Configuration c;
        c.read = [](std::int64_t, bool) { return MessagesDatabasePoll::inaccessible(); };
        c.warmsUpContacts = false;
        c.databasePath = path;
        c.onConfirmationCheck = [this] { ++checks; };
        return c;
    }
    void runMessages() { sim.workspace.launch(messagesApp()); }
    // Messages answers the script for this reply with `status` and `standardError` after `delay`.
    void answer(const std::string& reply, int status, std::string standardError = {}, double delay = 0) {
        platform::ProcessOutput output;
        output.terminationStatus = status;
        output.standardError = bytesOf(standardError);
        // The process is matched by its arguments, so reply must be the normalised text; a reply
        // without such an entry can't be started, which one test uses on purpose.
        sim.processes.respond(tool, std::vector<std::string> { "-e", messagesReplyScript(reply, "chat-1") }, output, delay);
    }
    // The reply as Messages records it once it left.
    void record(const std::string& text, bool sent = true, int error = 0) {
        // Call this after start(), since the ticket passes over rows that were there before it.
        // The counter keeps the guids apart.
        Message m = outgoing("sent-" + std::to_string(++rows), text, Date::now());
        m.isSent = sent;
        m.error = error;
        db->join(chat, db->addMessage(m));
    }
    // Starts a send and lets it run until it answers, its script starts or a confirmation read is back.
    void start(const std::string& text, const std::string& chatGUID = "chat-1") {
        settleAfter([&] {
            // The handle goes out of scope with this lambda while the send goes on; the result
            // still arrives through the callback.
            auto sending = service.sendReply(text, chatGUID);
            sending.onCompletion([this](const MessagesSendResult& r) { results.push_back(r); });
        });
    }
    // Counts are taken before `act`: a read on the worker may come back while the clock moves.
    void settleAfter(const std::function<void()>& act) {
        // The action has to lead to a new result, a new script run or a new confirmation read, or
        // the assertion fails. Results are compared with answered, the count at the end of the
        // previous call, so one that arrived in between counts as well.
        const std::size_t runs = sim.processes.runs().size();
        const int seen = checks;
        act();
        ASSERT_TRUE(loop.runUntil([&] { return results.size() > answered || sim.processes.runs().size() > runs || checks > seen; }));
        loop.runUntilIdle();
        answered = results.size();
    }
    void advanceAndSettle(double seconds) {
        settleAfter([&] { loop.advance(seconds); });
    }
    // One confirmation interval, and the read that follows it.
    void nextCheck() { advanceAndSettle(MessagesService::confirmationInterval); }
    std::optional<Kind> error() const {
        if (results.empty() || results.back().ok()) return std::nullopt;
        return results.back().error().kind;
    }

    // The order matters: path before db, db before chat, and those before the service, whose
    // configuration reads path and whose callback touches checks.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::filesystem::path path = Paths::home() / "Library/Messages/chat.db";
    // Held by pointer so that a test can close the database before it removes the file.
    std::unique_ptr<MessagesDatabaseBuilder> db = std::make_unique<MessagesDatabaseBuilder>(path);
    std::int64_t chat = db->addChat("chat-1");
    int rows = 0;
    int checks = 0;
    std::size_t answered = 0;
    MessagesService service { configuration() };
    std::vector<MessagesSendResult> results;
};

TEST_F(MessagesReplyServiceTest, ChecksBeforeTheScriptDecideWhichSentenceWins) {
    start(" \r\n\u2028 ");
    EXPECT_EQ(error(), Kind::emptyMessage);
    EXPECT_EQ(results.back().error().description(), "Type a reply first.");
    start("Hi", "");
    EXPECT_EQ(error(), Kind::chatUnavailable);
    start("Hi");
    EXPECT_EQ(error(), Kind::messagesUnavailable);  // not installed: nothing to launch
    sim.workspace.install(messagesApp());
    db.reset();
    std::filesystem::remove(path);
    start("Hi");
    EXPECT_EQ(error(), Kind::cannotVerify);  // no database: the reply is not sent at all
    EXPECT_TRUE(sim.processes.runs().empty());
    // The database is checked before Messages is launched, so a reply that can't be verified
    // starts neither the application nor the script.
    EXPECT_FALSE(sim.workspace.application(messagesBundleIdentifier));
    EXPECT_FALSE(service.isReplyInFlight());
}

TEST_F(MessagesReplyServiceTest, AReplyLaunchesMessagesInTheBackgroundRunsTheScriptAndIsConfirmedInTheDatabase) {
    sim.workspace.install(messagesApp());
    const std::string reply = "Say \"cheese\" \\ now\nplease";
    // Registered under the normalised text while start() gets the raw one, so the script is found
    // just when the service normalises first. The 0.5 s keep it running for the second reply
    // below.
    answer(reply, 0, {}, 0.5);
    start("  Say \"cheese\" \\ now\r\nplease \n");
    ASSERT_EQ(sim.processes.runs().size(), 1u);
    const auto messages = sim.workspace.application(messagesBundleIdentifier);
    ASSERT_TRUE(messages);
    EXPECT_FALSE(messages->isActive());
    const auto& run = sim.processes.runs().front();
    EXPECT_EQ(run.executable, tool);
    EXPECT_EQ(run.arguments, (std::vector<std::string> { "-e", messagesReplyScript(reply, "chat-1") }));
    ASSERT_TRUE(run.environment);
    EXPECT_FALSE(run.environment->contains("LD_PRELOAD"));
    EXPECT_TRUE(run.environment->contains("HOME"));
    EXPECT_EQ(run.timeout, MessagesService::replyScriptWait);
    EXPECT_EQ(run.terminationGrace, MessagesService::replyScriptGrace);
    EXPECT_TRUE(run.discardsStandardOutput);

    // A second reply while this one sends is refused at once and leaves it alone.
    start("Another");
    EXPECT_EQ(error(), Kind::alreadySending);
    EXPECT_EQ(sim.processes.runs().size(), 1u);
    EXPECT_TRUE(service.isReplyInFlight());

    record(reply, false);  // recorded, not yet sent
    // The script ends and the first read finds the row still unsent. The one result so far is the
    // refusal of the second reply.
    advanceAndSettle(0.5);
    EXPECT_EQ(results.size(), 1u);
    // Delivered is enough for a confirmation: this row was recorded with isSent false. The two
    // reads counted below are the unsent one and this one.
    db->execute("UPDATE message SET is_delivered = 1");
    nextCheck();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results.back().ok());
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(service.isReplyInFlight());
}

TEST_F(MessagesReplyServiceTest, ScriptErrorsEndTheSendAndAFailedRowGivesSendFailed) {
    runMessages();
    answer("Unknown", 1, "12:40: execution error: Can’t get chat id \"chat-1\". (-1728)\n");
    start("Unknown");
    EXPECT_EQ(error(), Kind::chatUnavailable);
    EXPECT_EQ(checks, 0);
    answer("Refused", 1, "1:2: execution error: Not authorised to send Apple events to Messages. (-1743)\n");
    start("Refused");
    EXPECT_EQ(error(), Kind::automationDenied);
    EXPECT_EQ(results.back().error().description(), "Allow Tarnwick to control Messages in the system’s privacy settings.");
    start("Not scripted");  // the tool cannot start this one
    ASSERT_EQ(error(), Kind::scriptFailed);
    EXPECT_EQ(results.back().error().message, "Messages couldn’t start the reply.");

    answer("Bounced", 0, {}, 0.5);
    start("Bounced");
    record("Bounced", true, 4);
    advanceAndSettle(0.5);
    EXPECT_EQ(error(), Kind::sendFailed);
}

TEST_F(MessagesReplyServiceTest, AScriptThatOutlivesItsWaitIsTerminatedThenKilledAndTheDatabaseDecides) {
    runMessages();
    // 30 s is longer than the script's wait and grace together, and ignoring the termination
    // forces the second signal.
    answer("Late", 0, {}, 30);
    sim.processes.ignoreTermination(tool);
    const double began = loop.uptime();
    start("Late");
    // A plain advance, since settleAfter would fail here: at the end of the wait there is no
    // result, new run or read yet.
    loop.advance(MessagesService::replyScriptWait);
    loop.runUntilIdle();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(sim.processes.signals().empty());  // ignored the termination: still running
    advanceAndSettle(MessagesService::replyScriptGrace);
    using Sent = platform::sim::SimProcessRunner::SentSignal;
    // The wait of 12 s ends in SIGTERM, and the grace of 1 s after it in SIGKILL at 13.
    EXPECT_EQ(sim.processes.signals(), (std::vector<Sent> { { 0, SIGTERM, began + 12 }, { 0, SIGKILL, began + 13 } }));
    // A killed script leaves open whether the reply went out, so the service goes on to read the
    // database.
    EXPECT_EQ(checks, 1);
    record("Late");
    nextCheck();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.back().ok());  // it had left after all

    // One that never shows is not confirmed after 48 reads, 0.25 s apart.
    answer("Lost", 0);
    // Reset before the start, which may come back at the script's launch or after the first read;
    // the wait below covers both.
    checks = 0;
    start("Lost");
    ASSERT_TRUE(loop.runUntil([&] { return checks >= 1; }));
    loop.runUntilIdle();
    answered = results.size();
    // Starts at 1 because the first read is done: 1 + 47 makes the 48, spread over 47 * 0.25 =
    // 11.75 s.
    for (int i = 1; i < MessagesService::confirmationChecks; ++i) {
        ASSERT_EQ(results.size(), 1u) << i;
        nextCheck();
    }
    EXPECT_EQ(checks, MessagesService::confirmationChecks);
    EXPECT_EQ(error(), Kind::notConfirmed);
    EXPECT_EQ(results.back().error().description(), "Send not confirmed. Check Messages before trying again.");
}

// A real child that writes more than a pipe holds on both: it ends at once and its error text counts.
TEST_F(MessagesReplyServiceTest, AChildThatFillsBothPipesNeverStalls) {
    runMessages();
    const auto script = Paths::home() / "reply-tool";
    {
        // The block closes the file before it is run; Linux refuses to execute a file that is
        // still open for writing.
        std::ofstream out(script);
        // 1 MiB on standard output and 256 KiB on standard error both exceed the 64 KiB a Linux
        // pipe holds by default, so a parent that left one of them unread could block the child.
        // The error line comes last, so the end of the text has to be kept.
        out << "#!/bin/sh\n"
               "head -c 1048576 /dev/zero\n"
               "head -c 262144 /dev/zero | tr '\\000' x >&2\n"
               "echo ' execution error: Can’t get chat. (-1728)' >&2\n"
               "exit 1\n";
    }
    ::chmod(script.c_str(), 0700);
    auto c = configuration();
    c.replyTool = script;
    c.processes = std::make_shared<platform::LinuxProcessRunner>(loop);
    MessagesService real(c);
    auto sending = real.sendReply("Hi", "chat-1");
    sending.onCompletion([this](const MessagesSendResult& r) { results.push_back(r); });
    ASSERT_TRUE(loop.runUntil([&] { return !results.empty(); }, 30));
    EXPECT_EQ(error(), Kind::chatUnavailable);
}

class MessagesAutomationTest : public MessagesReplyServiceTest {
protected:
    std::optional<MessagesAutomationStatus> status;
    void check(bool ask = false) {
        status.reset();
        auto checking = ask ? service.requestAutomationAccess() : service.automationStatus();
        checking.onCompletion([this](const MessagesAutomationStatus& s) { status = s; });
    }
    void waitForConsentChecks(std::size_t count) {
        ASSERT_TRUE(loop.runUntil([&] { return sim.scriptRunner.consentChecks().size() >= count; }));
        loop.runUntilIdle();
    }
};

TEST_F(MessagesAutomationTest, TheConsentAnswerBecomesTheStatus) {
    check();
    ASSERT_TRUE(loop.runUntil([&] { return bool(status); }));
    EXPECT_EQ(*status, MessagesAutomationStatus::messagesNotRunning);
    EXPECT_TRUE(sim.scriptRunner.consentChecks().empty());  // Messages not running: nothing asked
    runMessages();
    // A code with no status of its own, here -50, becomes unavailable.
    const std::vector<std::pair<int, MessagesAutomationStatus>> answers {
        { 0, MessagesAutomationStatus::granted },
        { -1744, MessagesAutomationStatus::notDetermined },
        { -1743, MessagesAutomationStatus::denied },
        { -600, MessagesAutomationStatus::messagesNotRunning },
        { -50, MessagesAutomationStatus::unavailable },
    };
    for (const auto& [answer, expected] : answers) {
        sim.scriptRunner.setConsent(messagesBundleIdentifier, answer);
        check();
        // Waits for the check to end as well, because a check started while another runs is
        // answered with unavailable.
        ASSERT_TRUE(loop.runUntil([&] { return bool(status) && !service.isCheckingAutomation(); })) << answer;
        EXPECT_EQ(*status, expected) << answer;
    }
    EXPECT_EQ(sim.scriptRunner.consentChecks().back(), "com.apple.MobileSMS no-ask");
    // The desktop has no scripting: every target counts as not running.
    auto c = configuration();
    c.scriptRunner = std::make_shared<platform::UnavailableScriptRunner>();
    MessagesService desktop(c);
    std::optional<MessagesAutomationStatus> answered;
    auto checking = desktop.automationStatus();
    checking.onCompletion([&](const MessagesAutomationStatus& s) { answered = s; });
    ASSERT_TRUE(loop.runUntil([&] { return bool(answered); }));
    EXPECT_EQ(*answered, MessagesAutomationStatus::messagesNotRunning);
}

TEST_F(MessagesAutomationTest, OneCheckAtATimeAndAHungOneAnswersUnavailableUntilItReturns) {
    runMessages();
    sim.scriptRunner.setConsent(messagesBundleIdentifier, 0, 1);
    check();
    std::optional<MessagesAutomationStatus> second;
    auto again = service.automationStatus();
    again.onCompletion([&](const MessagesAutomationStatus& s) { second = s; });
    waitForConsentChecks(1);
    EXPECT_EQ(second, MessagesAutomationStatus::unavailable);  // at once
    EXPECT_FALSE(status);
    loop.advance(1);
    ASSERT_TRUE(loop.runUntil([&] { return bool(status) && !service.isCheckingAutomation(); }));
    EXPECT_EQ(*status, MessagesAutomationStatus::granted);

    sim.scriptRunner.setConsent(messagesBundleIdentifier, 0, 100);
    check();
    waitForConsentChecks(2);
    // Stops 0.1 s short of the limit, so the next advance shows that the answer comes at the
    // limit.
    loop.advance(MessagesService::automationStatusTimeout - 0.1);
    loop.runUntilIdle();
    EXPECT_FALSE(status);
    loop.advance(0.1);
    loop.runUntilIdle();
    EXPECT_EQ(status, MessagesAutomationStatus::unavailable);
    check();  // the hung check still runs
    loop.runUntilIdle();
    EXPECT_EQ(status, MessagesAutomationStatus::unavailable);
    // The timeout answers the caller but doesn't end the check: until the 100 s are over no new
    // one reaches the runner, and the count stays at 2.
    EXPECT_EQ(sim.scriptRunner.consentChecks().size(), 2u);
    loop.advance(100);
    ASSERT_TRUE(loop.runUntil([&] { return !service.isCheckingAutomation(); }));
    sim.scriptRunner.setConsent(messagesBundleIdentifier, -1743);
    check();
    ASSERT_TRUE(loop.runUntil([&] { return bool(status) && !service.isCheckingAutomation(); }));
    EXPECT_EQ(*status, MessagesAutomationStatus::denied);
}

TEST_F(MessagesAutomationTest, AskingLowersTheIslandOnlyWhileAPromptIsComing) {
    runMessages();
    auto& yield = SystemPromptYield::shared();
    // Both consent calls take 1 s. The silent one comes first, and its undecided answer means that
    // asking will bring up a prompt, so the island yields during the second call.
    sim.scriptRunner.setConsent(messagesBundleIdentifier, -1744, 1);
    check(true);
    waitForConsentChecks(1);
    loop.advance(1);
    waitForConsentChecks(2);
    EXPECT_TRUE(yield.isYielding.get());
    EXPECT_EQ(sim.scriptRunner.consentChecks(), (std::vector<std::string> { "com.apple.MobileSMS no-ask", "com.apple.MobileSMS ask" }));
    loop.advance(1);
    ASSERT_TRUE(loop.runUntil([&] { return bool(status); }));
    loop.runUntilIdle();
    EXPECT_EQ(*status, MessagesAutomationStatus::notDetermined);
    // The yield object is shared, so it has to be back to false once the request is over, even
    // when the question stayed open.
    EXPECT_FALSE(yield.isYielding.get());

    // Already answered: asked twice, the island stays.
    sim.scriptRunner.setConsent(messagesBundleIdentifier, 0);
    check(true);
    ASSERT_TRUE(loop.runUntil([&] { return bool(status) && !service.isCheckingAutomation(); }));
    loop.runUntilIdle();
    EXPECT_EQ(*status, MessagesAutomationStatus::granted);
    EXPECT_FALSE(yield.isYielding.get());
    EXPECT_EQ(sim.scriptRunner.consentChecks().size(), 4u);
}

}
}

/*
 * Runs a HomeGlanceService against scripted helpers that connect to it, follow their steps in
 * order and log what they receive. Each test first calls started(), then starts helpers and waits
 * with waitFor until their traffic has shown its effect. Timeouts are reached with loop.advance
 * instead, so the clock is moved after the awaited message has arrived, not before. The tests
 * follow a connection from the rendezvous file through the hello to loss, takeover, oversized
 * lines and shutdown.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Home/tests/HomeTestSupport.hpp"
#include "Foundation/Paths.hpp"
#include "Tests/Support/FileModes.hpp"

namespace tarnwick {
namespace {

using State = HomeGlanceService::State;
using Access = HomeBridgeMessage::Access;

// Bare JSON for a helper's "snapshot" step. Its light l1 is the accessory desk() returns, and its
// non-empty home name is what authorises an unknown access.
const std::string kHome =
    R"({"homeName":"Home","accessories":[{"id":"l1","name":"Desk","kind":"light","isReachable":true,"isOn":false}],)"
    R"("scenes":[],"capturedAt":1})";

// Returns a whole "send" step, not bare JSON like kHome. With no accessories in it, desk() cannot
// be used after it.
std::string snapshotLine(const std::string& homeName) {
    return R"(send {"kind":"snapshot","snapshot":{"homeName":")" + homeName +
           R"(","accessories":[],"scenes":[],"capturedAt":2}})";
}

struct HomeBridgeServiceTest : test::HomeBridgeFixture, ::testing::Test {
    // A helper that says hello, sends the home and serves commands.
    void connectGoodHelper(const std::string& name) {
        // "serve" comes last because it keeps the helper on the connection and logging commands; a
        // script that ends without it loses the connection, as the lost-helper test uses.
        runHelper(name, { "connect", "hello", "snapshot " + kHome, "serve" });
        // The hello and the snapshot are separate messages, so the connected state alone would not
        // yet let desk() read a snapshot.
        ASSERT_TRUE(waitFor([&] { return service->state.get() == State::connected && service->snapshot.get(); }));
    }
    // Needs a snapshot with at least one accessory, and returns a copy that later snapshots do not
    // change.
    HomeAccessorySnapshot desk() const { return service->snapshot.get()->accessories.at(0); }
    bool delivered(const std::string& name, const std::string& line) {
        return waitFor([&] { return logHas(name, "received " + line); });
    }
};

TEST_F(HomeBridgeServiceTest, StartWritesAPrivateRendezvousOnceAndStopRemovesIt) {
    ASSERT_TRUE(started());
    const auto port = service->listenerPort();
    const auto token = service->currentToken();
    // A second start while running must change nothing: a new port or token would no longer match
    // what the launched helper finds in the file.
    service->startHomeBridge();
    EXPECT_EQ(service->listenerPort(), port);
    EXPECT_EQ(service->currentToken(), token);
    EXPECT_EQ(service->state.get(), State::connecting);
    // One entry in each list after two starts: the helper was opened once and not brought to the
    // front.
    EXPECT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.activated, std::vector<bool> { false });

    const auto file = service->rendezvousFileURL();
    EXPECT_EQ(file, Paths::applicationSupport() / "Tarnwick" / "home-bridge.json");
    const auto rendezvous = homebridge::decodeRendezvous(test::readWholeFile(file));
    ASSERT_TRUE(rendezvous);
    EXPECT_EQ(rendezvous->port, port);
    EXPECT_EQ(rendezvous->token, token);
    EXPECT_EQ(rendezvous->pid, ::getpid());
    // 32 hex digits and 4 hyphens. Parsing and writing it back below gives the same text, so the
    // token is already in the canonical spelling.
    EXPECT_EQ(token.size(), 36u);
    EXPECT_EQ(token, Uuid::parse(token)->uuidString());
    EXPECT_EQ(test::modeOf(file), 0600u);
    EXPECT_EQ(test::modeOf(file.parent_path()), 0700u);

    service->stopHomeBridge();
    EXPECT_EQ(service->state.get(), State::idle);
    EXPECT_FALSE(service->isBridgeRunning());
    EXPECT_FALSE(std::filesystem::exists(file));
    service->stopHomeBridge();
    EXPECT_EQ(service->state.get(), State::idle);
    EXPECT_FALSE(service->lastError.get());

    ASSERT_TRUE(started());
    // A restart draws a new token, so a rendezvous read before the stop no longer matches.
    EXPECT_NE(service->currentToken(), token);
}

TEST_F(HomeBridgeServiceTest, ACorrectHelloConnectsAndTheHelpersMessagesApplyInOrder) {
    ASSERT_TRUE(started());
    std::vector<std::string> homeNames;
    // Records each assignment, even of an equal value, with "-" for a cleared snapshot. Three
    // entries at the end thus show that the snapshot message without a snapshot assigned nothing.
    service->snapshot.onDidSet([&](const auto&) { homeNames.push_back(service->snapshot.get() ? service->snapshot.get()->homeName : "-"); });
    // The undecodable line before the hello is passed over. The result without an error leaves the
    // earlier error standing, and the bare status clears the restricted access.
    runHelper("helper", { "connect", "send not json",
                          R"(hello+ {"snapshot":{"homeName":"X","accessories":[],"scenes":[],"capturedAt":1}})",
                          R"(send {"kind":"status","access":"restricted"})", snapshotLine("Flat"),
                          R"(send {"kind":"result","error":"The lamp did not answer."})", R"(send {"kind":"result"})",
                          R"(send {"kind":"snapshot"})", R"(send {"kind":"status"})", snapshotLine(""),
                          R"(send {"kind":"hello","token":"other"})", "send {\"kind\":\"status\",\"access\":\"undetermined\"}",
                          snapshotLine(""), "serve" });
    // Access turns undetermined one message before the last snapshot, so the third name is awaited
    // too; only then is it shown that an empty name left the access alone.
    ASSERT_TRUE(waitFor([&] { return service->access.get() == Access::undetermined && homeNames.size() == 3; }));
    // The hello's snapshot is not read; a status without access clears it; an empty home name authorises nothing.
    EXPECT_EQ(homeNames, (std::vector<std::string> { "Flat", "", "" }));
    EXPECT_EQ(service->state.get(), State::connected);
    EXPECT_EQ(service->lastError.get(), "The lamp did not answer.");
    EXPECT_TRUE(service->isAuthenticated()) << "a later hello changes nothing";
}

TEST_F(HomeBridgeServiceTest, AHomeNameAuthorisesAnUnknownAccessButNotARestrictedOne) {
    ASSERT_TRUE(started());
    runHelper("helper", { "connect", "hello", snapshotLine("Flat"), R"(send {"kind":"status","access":"restricted"})",
                          snapshotLine("Flat again"), "serve" });
    // Messages apply in order, so the second name proves that the restricted status before it has
    // been applied.
    ASSERT_TRUE(waitFor([&] { return service->snapshot.get() && service->snapshot.get()->homeName == "Flat again"; }));
    EXPECT_EQ(service->access.get(), Access::restricted);
}

TEST_F(HomeBridgeServiceTest, AWrongTokenClosesOnlyThatConnectionAndTheTimeoutStillRuns) {
    ASSERT_TRUE(started());
    auto& wrong = runHelper("wrong", { "connect", "hello 00000000-0000-0000-0000-000000000000", "serve" });
    ASSERT_TRUE(waitFor([&] { return logHas("wrong", "stream ended"); }));
    EXPECT_EQ(service->state.get(), State::connecting);
    EXPECT_FALSE(service->hasCandidate());
    (void)wrong;
    // 19.9 + 0.2 = 20.1 s passes the 20 s limit counted from the start: the refused hello neither
    // restarted nor cancelled the timeout.
    loop.advance(19.9);
    EXPECT_EQ(service->state.get(), State::connecting);
    loop.advance(0.2);
    EXPECT_EQ(service->state.get(), State::unresponsive);
}

TEST_F(HomeBridgeServiceTest, ASilentHelperTurnsUnresponsiveAndALateHelloStillConnects) {
    ASSERT_TRUE(started());
    // The helper blocks until this file exists. Creating it after the clock has moved fixes the
    // order: first the timeout, then the hello.
    const auto go = home.path() / "go";
    runHelper("late", { "connect", "wait-for " + go.string(), "hello", "serve" });
    ASSERT_TRUE(waitFor([&] { return service->hasCandidate(); }));
    loop.advance(20);
    EXPECT_EQ(service->state.get(), State::unresponsive);
    EXPECT_TRUE(service->hasCandidate()) << "the connection stays open";
    std::ofstream(go).put('\n');
    EXPECT_TRUE(waitFor([&] { return service->state.get() == State::connected; }));
}

TEST_F(HomeBridgeServiceTest, ALostHelperKeepsTheSnapshotAndAReturningOneConnectsAgain) {
    ASSERT_TRUE(started());
    // No "serve" at the end, so the connection is lost as soon as the snapshot is sent.
    runHelper("first", { "connect", "hello", "snapshot " + kHome });
    ASSERT_TRUE(waitFor([&] { return service->snapshot.get().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return service->state.get() == State::connecting; }));
    EXPECT_TRUE(service->snapshot.get());
    service->toggle(desk());  // dropped: nothing to send it on
    loop.advance(20);
    EXPECT_EQ(service->state.get(), State::unresponsive);
    // The kept snapshot already meets half of this wait, so here it rests on the connected state.
    // desk() finds l1 in either snapshot, since both are kHome.
    connectGoodHelper("second");
    service->toggle(desk());
    EXPECT_TRUE(delivered("second", R"({"op":"toggle","id":"l1"})"));
}

TEST_F(HomeBridgeServiceTest, StoppingWhileConnectedSendsQuitThenClosesLater) {
    ASSERT_TRUE(started());
    connectGoodHelper("helper");
    service->stopHomeBridge();
    EXPECT_EQ(service->state.get(), State::idle);
    EXPECT_FALSE(service->snapshot.get());
    EXPECT_FALSE(service->access.get());
    // The service lets go of the connection at once, yet the quit below still arrives, because the
    // closing itself waits for a timer.
    EXPECT_FALSE(service->hasConnection());
    EXPECT_TRUE(delivered("helper", R"({"op":"quit"})"));
    loop.advance(0.3);
    EXPECT_TRUE(waitFor([&] { return !helpers.back()->isRunning(); }));
}

// Another local process cannot cut off the helper: a newcomer waits as the candidate until its own correct hello.
TEST_F(HomeBridgeServiceTest, AnIntruderNeverDisplacesTheAuthenticatedHelper) {
    ASSERT_TRUE(started());
    connectGoodHelper("helper");
    // Connects but says no hello, so it stays the candidate and the commands keep going to the
    // first helper.
    runHelper("silent", { "connect", "hold" });
    ASSERT_TRUE(waitFor([&] { return service->hasCandidate(); }));
    EXPECT_EQ(service->state.get(), State::connected);
    service->toggle(desk());
    EXPECT_TRUE(delivered("helper", R"({"op":"toggle","id":"l1"})"));

    // A status without access would clear the access if it were applied, so the access still
    // present below shows that the line was dropped.
    runHelper("liar", { "connect", "hello 11111111-2222-3333-4444-555555555555", "send {\"kind\":\"status\"}", "serve" });
    ASSERT_TRUE(waitFor([&] { return logHas("liar", "stream ended"); }));
    EXPECT_EQ(service->state.get(), State::connected);
    EXPECT_TRUE(service->access.get()) << "nothing the liar sent was applied";
    service->runScene("s1");
    EXPECT_TRUE(delivered("helper", R"({"op":"runScene","id":"s1"})"));

    // A readable first message that is not a hello closes the newcomer, even without any token to
    // compare.
    runHelper("chatter", { "connect", R"(send {"kind":"status","access":"restricted"})", "serve" });
    ASSERT_TRUE(waitFor([&] { return logHas("chatter", "stream ended"); }));
    EXPECT_EQ(service->access.get(), Access::authorized);
    EXPECT_FALSE(logHas("helper", "stream ended"));
}

TEST_F(HomeBridgeServiceTest, ASecondCorrectHelperTakesOver) {
    ASSERT_TRUE(started());
    connectGoodHelper("first");
    // This helper sends no snapshot, so the one found after the takeover can only be the first
    // helper's.
    runHelper("second", { "connect", "hello", "serve" });
    ASSERT_TRUE(waitFor([&] { return logHas("first", "stream ended"); }));
    EXPECT_EQ(service->state.get(), State::connected);
    EXPECT_TRUE(service->snapshot.get()) << "the snapshot outlives the connection that sent it";
    service->toggle(desk());
    EXPECT_TRUE(delivered("second", R"({"op":"toggle","id":"l1"})"));
}

TEST_F(HomeBridgeServiceTest, AFirstLinePastOneMebibyteClosesTheNewcomer) {
    ASSERT_TRUE(started());
    // One byte over the limit that holds until a hello is accepted.
    runHelper("flood", { "connect", "flood " + std::to_string(HomeGlanceService::firstLineLimit + 1), "serve" });
    ASSERT_TRUE(waitFor([&] { return logHas("flood", "stream ended"); }));
    EXPECT_FALSE(service->hasCandidate());
    EXPECT_EQ(service->state.get(), State::connecting);
}

TEST_F(HomeBridgeServiceTest, AfterTheHelloLinesMayHoldSixteenMebibytesAndNoMore) {
    ASSERT_TRUE(started());
    // Twice the first line's limit: this snapshot would be refused if that limit still held after
    // the hello.
    const std::string bigName(2 * HomeGlanceService::firstLineLimit, 'n');
    runHelper("big", { "connect", "hello", snapshotLine(bigName),
                       "flood " + std::to_string(HomeGlanceService::lineLimit + 1), "hold" });
    ASSERT_TRUE(waitFor([&] { return service->snapshot.get().has_value(); }));
    EXPECT_EQ(service->snapshot.get()->homeName.size(), bigName.size());
    // One byte over the larger limit ends even an authenticated connection, and the service waits
    // for a helper again as after a loss.
    EXPECT_TRUE(waitFor([&] { return !service->hasConnection(); }));
    EXPECT_EQ(service->state.get(), State::connecting);
}

}
}

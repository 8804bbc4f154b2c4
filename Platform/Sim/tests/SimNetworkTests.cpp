// The HTTP client and the command runner answer on the virtual clock.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"

namespace tarnwick::platform::sim {
namespace {

// Keeps the latest result of each kind where the callbacks put it. A test that sends twice has to
// reset the result in between, or the old answer would pass for the new one. The token is declared
// last and therefore destroyed first, before the results the callbacks write to.
class SimNetworkTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    SimMachine sim { loop };
    std::optional<Result<HttpResponse>> response;
    std::optional<Result<ProcessOutput>> output;
    Cancellable token;

    void send(HttpRequest request) {
        token = sim.http.send(request, [this](Result<HttpResponse> r) { response = std::move(r); });
    }
    void run(ProcessRequest request) {
        token = sim.processes.run(request, [this](Result<ProcessOutput> r) { output = std::move(r); });
    }
};

// The same 2 second answer is requested twice. With a timeout of 5 it arrives between 1.99 and
// 2.01; with a timeout of 1 the error comes between 0.99 and 1.01. The last advance reaches 3.01,
// well past the moment the answer was due, and the error must still stand.
TEST_F(SimNetworkTest, AResponseArrivesAfterItsDelayUnlessTheTimeoutComesFirst) {
    sim.http.respond("https://api.test/slow", 200, "done", 2.0);
    auto request = HttpRequest::get("https://api.test/slow");
    request.timeout = 5;
    send(request);
    loop.advance(1.99);
    EXPECT_FALSE(response);
    loop.advance(0.02);
    ASSERT_TRUE(response && response->ok());
    EXPECT_EQ(response->value().url, "https://api.test/slow");

    response.reset();
    request.timeout = 1;
    send(request);
    loop.advance(0.99);
    EXPECT_FALSE(response);
    loop.advance(0.02);
    ASSERT_TRUE(response);
    EXPECT_TRUE(isHttpError(response->error(), HttpErrorCode::timedOut));
    loop.advance(2);  // the late answer is dropped
    EXPECT_TRUE(isHttpError(response->error(), HttpErrorCode::timedOut));
}

TEST_F(SimNetworkTest, PrefixRulesMatchAndLaterRulesWin) {
    sim.http.respond("https://api.test/*", 200, "any");
    sim.http.respond("https://api.test/items/1", 200, "one");
    sim.http.fail("https://api.test/broken*", Error("tarnwick.http", 9, "broken"));
    // Added last, so it beats the exact rule for item 1 above: order decides, not how closely a
    // rule fits.
    sim.http.respond("https://api.test/items/*", 500, "later");
    struct Case {
        const char* url;
        // Absent when the request is expected to end in an error.
        std::optional<std::string> body;
    };
    // The first address fits just the widest rule and the third is caught by the failing one. The
    // last fits no rule, which is an error too.
    for (const Case& c : { Case { "https://api.test/x", "any" }, Case { "https://api.test/items/1", "later" },
                           Case { "https://api.test/broken/3", std::nullopt }, Case { "https://other.test/", std::nullopt } }) {
        response.reset();
        send(HttpRequest::get(c.url).header("Accept", "application/json"));
        loop.runUntilIdle();
        ASSERT_TRUE(response) << c.url;
        // The second case answers with status 500 and still counts as ok: the result tells whether
        // a response arrived, not what its status says.
        EXPECT_EQ(response->ok(), bool(c.body)) << c.url;
        if (c.body) {
            EXPECT_EQ(stringOf(response->value().body), *c.body) << c.url;
        }
    }
    // Failed requests are recorded as well, including the one no rule matched.
    ASSERT_EQ(sim.http.requests().size(), 4u);
    EXPECT_EQ(sim.http.requests()[0].headers.front().second, "application/json");
    EXPECT_FALSE(sim.http.requests()[0].allowsCookies);
}

TEST_F(SimNetworkTest, CommandsMatchOnArgumentsWhenGivenAndTimeOut) {
    // Without an argument list the rule fits any arguments, so it also answers the "-g batt" call
    // below.
    sim.processes.respond("/usr/bin/pmset", std::nullopt, 0, "any");
    sim.processes.respond("/usr/bin/pmset", std::vector<std::string> { "displaysleepnow" }, 0, "", 0.5);
    run({ "/usr/bin/pmset", { "-g", "batt" } });
    loop.runUntilIdle();
    ASSERT_TRUE(output && output->ok());
    EXPECT_EQ(output->value().standardOutputText(), "any");

    output.reset();
    ProcessRequest slow("/usr/bin/pmset", { "displaysleepnow" });
    // Shorter than the 0.5 second delay of the specific rule. The general rule would have answered
    // at once with "any", so the timeout also proves that the specific rule was chosen.
    slow.timeout = 0.2;
    run(slow);
    loop.advance(0.21);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->error().code, long(ProcessErrorCode::timedOut));
    // The run that timed out is recorded too.
    EXPECT_EQ(sim.processes.runs().size(), 2u);
    EXPECT_EQ(sim.processes.runs()[1].arguments, (std::vector<std::string> { "displaysleepnow" }));
}

}
}

/*
 * Drives DesktopHttpClient against a scripted HTTPS server from the test support code. A test
 * first registers paths on the server, then sends a request and pumps events until the completion
 * handler has stored a result. The assertions can look at both ends: the response or error the
 * client delivered, and the requests the server recorded, which show whether a hop was really
 * asked for.
 */
#include <gtest/gtest.h>

#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/LocalHttpsServer.hpp"

namespace tarnwick::platform::desktop {
namespace {

// The test server seen through the desktop client, which trusts the server's test authority.
struct HttpsPair : ::testing::Test {
    // Declared first because members are built in declaration order: the application is requested
    // before the loop, the server and the client are constructed.
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    QtRunLoop loop;
    test::LocalHttpsServer server { loop };
    // Reads the certificate from the server, so it has to stay below it. Teardown runs the other
    // way: client, server, loop.
    DesktopHttpClient client { { server.certificatePem() } };

    // Turns the callback interface into a blocking call. If the wait of 20 runs out, the
    // expectation fails without ending the test and a timedOut error is returned, so the caller
    // still has a Result to examine.
    Result<HttpResponse> fetch(HttpRequest request) {
        std::optional<Result<HttpResponse>> got;
        // The handler writes into got by reference. got is declared before the token and therefore
        // outlives it.
        Cancellable token = client.send(request, [&](Result<HttpResponse> r) { got = std::move(r); });
        EXPECT_TRUE(test::waitForEvents([&] { return got.has_value(); }, 20));
        if (!got) return httpError(HttpErrorCode::timedOut, "no answer");
        return std::move(*got);
    }
    Result<HttpResponse> get(const std::string& path) { return fetch(HttpRequest::get(server.url(path))); }
};

TEST_F(HttpsPair, ScriptedPathsAndUnknownOnes) {
    server.respond("/lookup", 200, R"({"results":[]})", "application/json");
    server.respond("/lookup?bundleId=x", 200, "exact", "text/plain");
    // Nothing is scripted for bundleId=y, so the entry for the bare path answers.
    const auto plain = get("/lookup?bundleId=y");
    ASSERT_TRUE(plain) << plain.error().localizedDescription();
    EXPECT_EQ(plain->statusCode, 200);
    EXPECT_EQ(stringOf(plain->body), R"({"results":[]})");
    EXPECT_EQ(plain->header("content-type"), "application/json");
    EXPECT_EQ(stringOf(get("/lookup?bundleId=x")->body), "exact") << "a path with its query wins";
    EXPECT_EQ(get("/nothing")->statusCode, 404);
    // The three GETs above, the unscripted path included. Targets are recorded with their query.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/lookup?bundleId=y");
}

TEST_F(HttpsPair, AnotherAuthorityIsRefused) {
    server.respond("/a", 200, "secret");
    // Built without the server's certificate, unlike the fixture's client. fetch() always uses
    // that other client, so the wait is written out here.
    DesktopHttpClient stranger;
    std::optional<Result<HttpResponse>> got;
    Cancellable token = stranger.send(HttpRequest::get(server.url("/a")), [&](Result<HttpResponse> r) { got = std::move(r); });
    ASSERT_TRUE(test::waitForEvents([&] { return got.has_value(); }, 20));
    ASSERT_FALSE(*got);
    EXPECT_TRUE(isHttpError(got->error(), HttpErrorCode::secureConnectionFailed));
}

TEST_F(HttpsPair, RedirectChainsFollowOnlyWhatTheCheckAllows) {
    server.redirect("/one", "/two");
    // The first hop is given as a bare path, this one as a full URL with another status, so the
    // chain covers both forms.
    server.redirect("/two", server.url("/three"), 301);
    server.respond("/three", 200, "arrived");
    server.redirect("/away", "http://127.0.0.1:9/plain");

    std::vector<std::string> offered;
    HttpRequest followed = HttpRequest::get(server.url("/one"));
    followed.redirectCheck = [&](const std::string& url) {
        offered.push_back(url);
        return url.starts_with("https://");
    };
    const auto chain = fetch(followed);

    ASSERT_TRUE(chain) << chain.error().localizedDescription();
    EXPECT_EQ(stringOf(chain->body), "arrived");
    EXPECT_EQ(chain->url, server.url("/three"));
    EXPECT_EQ(offered, (std::vector<std::string> { server.url("/two"), server.url("/three") })) << "each hop, resolved";

    // The check lets /two through and stops at /three. The single hit counted below is therefore
    // the one left by the first chain.
    HttpRequest refused = HttpRequest::get(server.url("/one"));
    refused.redirectCheck = [&](const std::string& url) { return !url.ends_with("/three"); };
    const auto stopped = fetch(refused);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(isHttpError(stopped.error(), HttpErrorCode::redirectRefused));
    EXPECT_EQ(server.hits("/three"), 1u) << "the refused hop was never asked for";

    HttpRequest insecure = HttpRequest::get(server.url("/away"));
    insecure.redirectCheck = [](const std::string& url) { return url.starts_with("https://"); };
    const auto down = fetch(insecure);
    ASSERT_FALSE(down);
    EXPECT_TRUE(isHttpError(down.error(), HttpErrorCode::redirectRefused));

    server.redirect("/loop", "/loop");
    HttpRequest looping = HttpRequest::get(server.url("/loop"));
    // Approves every hop, so only the client's own limit can end the loop. The original request
    // counts as a hit too: n redirects followed make n + 1 hits.
    looping.redirectCheck = [](const std::string&) { return true; };
    const auto circled = fetch(looping);
    ASSERT_FALSE(circled);
    EXPECT_TRUE(isHttpError(circled.error(), HttpErrorCode::redirectRefused));
    EXPECT_EQ(server.hits("/loop"), std::size_t(DesktopHttpClient::kMaxRedirects + 1));
}

TEST_F(HttpsPair, BasicAuthChallenge) {
    test::LocalHttpsServer::Response ok;
    ok.body = bytesOf("welcome");
    server.requireBasicAuth("/vault", "ana", "pa:ss", "Vault", ok);
    // A 401 is an answer, not a transport error: the Result holds a value and the caller has to
    // read the status.
    const auto challenged = get("/vault");
    ASSERT_TRUE(challenged);
    EXPECT_EQ(challenged->statusCode, 401);
    EXPECT_EQ(challenged->header("www-authenticate"), "Basic realm=\"Vault\"");
    HttpRequest withCredentials = HttpRequest::get(server.url("/vault"));
    // Basic credentials divide at the first colon, so ana:pa:ss means user ana with the password
    // pa:ss.
    withCredentials.header("Authorization", "Basic " + base64::encode(bytesOf("ana:pa:ss")));
    const auto admitted = fetch(withCredentials);
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->statusCode, 200);
    EXPECT_EQ(stringOf(admitted->body), "welcome");
}

TEST_F(HttpsPair, StreamedBodiesAtTheLimit) {
    // The limit is inclusive: a body of 262,144 bytes is delivered whole, one of 262,145 fails
    // with bodyTooLarge.
    constexpr std::size_t limit = 256 * 1024;
    server.stream("/exact", limit, "image/png");
    server.stream("/over", limit + 1, "image/png");
    HttpRequest exact = HttpRequest::get(server.url("/exact"));
    exact.maxBodyBytes = limit;
    const auto fits = fetch(exact);
    ASSERT_TRUE(fits) << fits.error().localizedDescription();
    EXPECT_EQ(fits->body.size(), limit);
    EXPECT_EQ(fits->header("Content-Type"), "image/png");
    HttpRequest over = HttpRequest::get(server.url("/over"));
    over.maxBodyBytes = limit;
    const auto refused = fetch(over);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(isHttpError(refused.error(), HttpErrorCode::bodyTooLarge));
}

}
}

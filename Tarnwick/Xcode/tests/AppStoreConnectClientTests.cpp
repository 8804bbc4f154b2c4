#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Xcode/AppStoreConnectClient.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/TestCertificates.hpp"

namespace tarnwick {
namespace {

constexpr const char* ascBase = "https://asc.test";
const std::string appsURL = std::string(ascBase) + "/v1/apps?filter%5BbundleId%5D=com.shop.app&limit=1";
const std::string buildsURL = std::string(ascBase)
    + "/v1/builds?filter%5Bapp%5D=A1&filter%5Bversion%5D=42&filter%5BpreReleaseVersion.version%5D=1.2&sort=-uploadedDate&limit=1";

std::string buildsBody(std::optional<std::string> state) {
    if (!state) return R"({"data":[]})";
    return R"({"data":[{"id":"B","attributes":{"processingState":")" + *state + R"("}}]})";
}

struct AppStoreConnectClientTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::TemporaryHome home;
    std::shared_ptr<AppStoreConnectClient> client;

    AppStoreConnectClientTest() {
        const auto keyPath = home.path() / "AuthKey.p8";
        EXPECT_TRUE(files::writeAtomically(keyPath, testKeyPem()));
        auto made = AppStoreConnectClient::make({ "KEY123", "issuer-9", keyPath.string(), std::nullopt },
                                                platform::Services::current().http, ascBase);
        EXPECT_TRUE(made);
        if (made) client = *made;
    }
    // A P-256 key in PEM form, made fresh.
    static const std::string& testKeyPem() {
        static const std::string pem = test::TestCertificate::make().privateKeyPem;
        return pem;
    }
    template <class T> T finished(Task<T>& task, double step = 1, double limit = 10000) {
        static_assert(!std::is_void_v<T>);
        for (double t = 0; t < limit && !task.isFinished(); t += step) {
            loop.runUntilIdle();
            if (!task.isFinished()) loop.advance(step);
        }
        EXPECT_TRUE(task.isFinished() && task.result());
        return *task.result();
    }
    std::size_t hits(const std::string& url) const {
        std::size_t n = 0;
        for (const auto& r : sim.http.requests()) n += r.url == url;
        return n;
    }
};

TEST_F(AppStoreConnectClientTest, TheTokenIsASignedCompactJwsWithFixedMembers) {
    const std::string token = client->makeToken();
    EXPECT_EQ(token.find_first_of("=+/"), std::string::npos);
    const auto firstDot = token.find('.');
    const auto secondDot = token.find('.', firstDot + 1);
    ASSERT_NE(secondDot, std::string::npos);
    const auto header = base64::decodeUrl(token.substr(0, firstDot));
    const auto claims = base64::decodeUrl(token.substr(firstDot + 1, secondDot - firstDot - 1));
    const auto signature = base64::decodeUrl(token.substr(secondDot + 1));
    ASSERT_TRUE(header && claims && signature);
    EXPECT_EQ(stringOf(*header), R"({"alg":"ES256","kid":"KEY123","typ":"JWT"})");
    const long now = long(loop.wallDate().timeIntervalSince1970());
    EXPECT_EQ(stringOf(*claims), R"({"iss":"issuer-9","iat":)" + std::to_string(now) + R"(,"exp":)" + std::to_string(now + 900)
                                     + R"(,"aud":"appstoreconnect-v1"})");
    ASSERT_EQ(signature->size(), 64u) << "raw r and s";
    const auto publicKey = crypto::P256PrivateKey::fromPem(testKeyPem())->publicKey();
    EXPECT_TRUE(publicKey.isValidEs256Signature(*signature, crypto::view(token.substr(0, secondDot))));
}

TEST_F(AppStoreConnectClientTest, OnlyA2xxAnswerGivesItsBody) {
    for (int status : { 300, 401, 500 }) {
        sim.http.respond(appsURL, status, R"({"data":[{"id":"A1"}]})");
        auto asking = client->appID("com.shop.app");
        EXPECT_FALSE(finished(asking)) << status;
    }
    sim.http.respond(appsURL, 200, R"({"data":[]})");
    auto empty = client->appID("com.shop.app");
    auto none = finished(empty);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    const auto& request = sim.http.requests().back();
    EXPECT_EQ(request.method, "GET");
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0].first, "Authorization");
    EXPECT_TRUE(request.headers[0].second.starts_with("Bearer ey"));
}

TEST_F(AppStoreConnectClientTest, TheWaitFindsTheAppLateAndPollsUntilAFinalState) {
    struct Case {
        std::vector<std::optional<std::string>> states;  // one per build poll, the last repeated
        ProcessingOutcome expected;
    };
    const std::vector<Case> cases {
        { { std::nullopt, "PROCESSING", "valid", "VALID" }, { ProcessingOutcome::Ready {} } },
        { { "PROCESSING", "FAILED" }, { ProcessingOutcome::Failed { "App Store Connect couldn’t process build 42 (1.2)." } } },
        { { "INVALID" }, { ProcessingOutcome::Failed { "App Store Connect couldn’t process build 42 (1.2)." } } },
        { { "PROCESSING" }, { ProcessingOutcome::TimedOut {} } },
    };
    for (const auto& c : cases) {
        sim.http.respond(appsURL, 200, R"({"data":[]})");
        auto waiting = client->waitForProcessing("com.shop.app", "1.2", "42", 30, 600);
        loop.runUntilIdle();
        loop.advance(30);
        loop.runUntilIdle();
        sim.http.respond(appsURL, 200, R"({"data":[{"id":"A1"}]})");
        const std::size_t lookupsBefore = hits(appsURL);
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            sim.http.respond(buildsURL, 200, buildsBody(c.states[i]));
            loop.advance(30);
            loop.runUntilIdle();
            if (waiting.isFinished()) break;
        }
        EXPECT_EQ(finished(waiting, 30), c.expected);
        EXPECT_EQ(hits(appsURL), lookupsBefore + 1) << "the app is looked up until found, then never again";
    }
}

TEST_F(AppStoreConnectClientTest, ATimeoutOfZeroAsksNothingAndCancellingDuringTheSleepEndsTheWait) {
    auto immediate = client->waitForProcessing("com.shop.app", "1.2", "42", 30, 0);
    EXPECT_EQ(finished(immediate), (ProcessingOutcome { ProcessingOutcome::TimedOut {} }));
    EXPECT_TRUE(sim.http.requests().empty());

    sim.http.respond(appsURL, 200, R"({"data":[{"id":"A1"}]})");
    sim.http.respond(buildsURL, 200, buildsBody("PROCESSING"));
    auto waiting = client->waitForProcessing("com.shop.app", "1.2", "42", 30, 3600);
    loop.runUntilIdle();
    const std::size_t asked = sim.http.requests().size();
    ASSERT_EQ(asked, 2u);
    waiting.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ(*waiting.result(), (ProcessingOutcome { ProcessingOutcome::TimedOut {} }));
    EXPECT_EQ(sim.http.requests().size(), asked);
}

TEST_F(AppStoreConnectClientTest, KeysConfigurationsAndArchiveIdentitiesReadOnlyWhenWhole) {
    EXPECT_FALSE(AppStoreConnectClient::make({ "K", "I", (home.path() / "missing.p8").string(), std::nullopt }));
    ASSERT_TRUE(files::writeAtomically(home.path() / "bad.p8", std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")));
    EXPECT_FALSE(AppStoreConnectClient::make({ "K", "I", (home.path() / "bad.p8").string(), std::nullopt }));

    const auto asc = home.path() / "asc.json";
    ASSERT_TRUE(files::writeAtomically(asc, std::string(R"({"keyID":"K","issuerID":"I","keyPath":"/k.p8","teamID":"T","x":1})")));
    EXPECT_EQ(ASCConfig::load(asc), (ASCConfig { "K", "I", "/k.p8", "T" }));
    ASSERT_TRUE(files::writeAtomically(asc, std::string(R"({"keyID":"K","issuerID":"I"})")));
    EXPECT_FALSE(ASCConfig::load(asc));

    const auto archive = home.path() / "A.xcarchive";
    std::filesystem::create_directories(archive);
    PlistValue::Dictionary properties { { "CFBundleIdentifier", "com.shop.app" }, { "CFBundleShortVersionString", "1.2" },
                                        { "CFBundleVersion", "42" } };
    auto writeInfo = [&](const PlistValue::Dictionary& p) {
        ASSERT_TRUE(files::writeAtomically(archive / "Info.plist",
                                    *PropertyList::writeXml(PlistValue(PlistValue::Dictionary { { "ApplicationProperties", PlistValue(p) } }))));
    };
    writeInfo(properties);
    EXPECT_EQ(readArchiveIdentity(archive), (ArchiveIdentity { "com.shop.app", "1.2", "42" }));
    properties.erase("CFBundleVersion");
    writeInfo(properties);
    EXPECT_FALSE(readArchiveIdentity(archive));
    EXPECT_FALSE(readArchiveIdentity(home.path() / "none.xcarchive"));
}

}
}

// The App Store Connect client through the desktop HTTP client, with TLS verified, against a local HTTPS server.
#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tarnwick/Xcode/AppStoreConnectClient.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/LocalHttpsServer.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/TestCertificates.hpp"

namespace tarnwick {
namespace {

struct AppStoreConnectOverHttps : ::testing::Test {
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    test::TemporaryHome home;
    platform::desktop::QtRunLoop loop;
    test::LocalHttpsServer server { loop };
    std::shared_ptr<AppStoreConnectClient> client;

    void SetUp() override {
        const auto key = home.path() / "key.p8";
        ASSERT_TRUE(files::writeAtomically(key, test::TestCertificate::make().privateKeyPem));
        auto http = std::make_shared<platform::desktop::DesktopHttpClient>(std::vector<std::string> { server.certificatePem() });
        auto made = AppStoreConnectClient::make({ "KEY1", "ISS1", key.string(), std::nullopt }, http, server.url(""));
        ASSERT_TRUE(made);
        client = *made;
    }
    template <class T> std::optional<T> wait(Task<T>& task) {
        EXPECT_TRUE(test::waitForEvents([&] { return task.isFinished(); }, 20));
        return task.result();
    }
};

TEST_F(AppStoreConnectOverHttps, LooksUpTheAppWithABearerTokenAndTheEncodedQuery) {
    server.respond("/v1/apps?filter%5BbundleId%5D=com.shop.app&limit=1", 200, R"({"data":[{"id":"A7"}]})", "application/json");
    auto asking = client->appID("com.shop.app");
    const auto answer = wait(asking);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, std::optional<std::string>("A7"));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    ASSERT_TRUE(request.headers.count("authorization"));
    const std::string token = request.headers.at("authorization").substr(7);
    EXPECT_EQ(request.headers.at("authorization").substr(0, 7), "Bearer ");
    EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);

    server.respond("/v1/apps?filter%5BbundleId%5D=com.shop.app&limit=1", 401, "{}", "application/json");
    auto refused = client->appID("com.shop.app");
    const auto failed = wait(refused);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed);
}

TEST_F(AppStoreConnectOverHttps, AServerTheClientDoesNotTrustIsNeverAsked) {
    auto http = std::make_shared<platform::desktop::DesktopHttpClient>();
    auto made = AppStoreConnectClient::make(client->config(), http, server.url(""));
    ASSERT_TRUE(made);
    auto asking = (*made)->appID("com.shop.app");
    const auto answer = wait(asking);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(server.requests().empty());
}

}
}

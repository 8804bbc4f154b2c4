// Remote icons end to end: the desktop HTTP client against the local HTTPS server, the desktop image codec
// drawing the artwork into its rounded square, and the file it leaves.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "Foundation/SerialQueue.hpp"
#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/LocalHttpsServer.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A square of one opaque colour: any pixel inside the drawn icon can be checked against the same
// values, whatever the scaling did.
Bytes pngOf(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 240));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Declaration order matters. The Qt application comes first, before the run loop and what is built
// on it. The cache comes last and is destroyed first, while the server its lookupHost callback
// reads is still alive.
struct RemoteIconsOverHttps : ::testing::Test {
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    test::TemporaryHome home;
    platform::desktop::QtRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::LocalHttpsServer server { loop };
    std::unique_ptr<AppIconCache> cache;

    void SetUp() override {
        AppIconCache::Setup setup;
        // The client is handed the local server's certificate, without which its https connections
        // could not be verified.
        setup.http = std::make_shared<platform::desktop::DesktopHttpClient>(std::vector<std::string> { server.certificatePem() });
        setup.codec = std::make_shared<platform::desktop::DesktopImageCodec>();
        // The region appears as country=US in the lookup's address, so it has to agree with the
        // path registered in lookupAnswers().
        setup.region = [] { return std::string("US"); };
        setup.lookupHost = [this] { return server.hostAndPort(); };
        setup.artworkDomain = [] { return std::string("127.0.0.1"); };
        cache = std::make_unique<AppIconCache>(std::move(setup));
    }
    void lookupAnswers(const std::string& id, const std::string& artwork) {
        // The path must match the cache's request exactly, including the order of the query's
        // parts, or the server has no answer for it.
        server.respond("/lookup?bundleId=" + id + "&country=US&entity=software", 200,
                       R"({"results":[{"bundleId":")" + id + R"(","artworkUrl512":")" + artwork + R"("}]})", "application/json");
    }
    // Waits for the lookup to end, one way or the other.
    bool finished(const std::string& id) {
        // Each turn drains the worker so that work handed to it gets done. The end of the lookup
        // alone is not enough: an icon or a recorded failure must also be there, so callers can
        // check the result at once. Returns false if neither comes in time.
        return test::waitForEvents([&] {
            cache->worker().drain();
            return !cache->isLookingUp(id) && (cache->icon(id, true) || cache->lastRemoteFailure(id));
        }, 20);
    }
};

TEST_F(RemoteIconsOverHttps, ArtworkArrivesThroughARedirectOnItsDomain) {
    lookupAnswers("com.remote.Mail", server.url("/art/512.png"));
    server.redirect("/art/512.png", server.url("/cdn/512.png"));
    test::LocalHttpsServer::Response art;
    art.headers.emplace_back("Content-Type", "image/png");
    art.body = pngOf(512);
    server.respond("/cdn/512.png", art);
    // Read before the first request, so the later check sees exactly one step for one arrived
    // icon.
    const int before = cache->generation.get();
    // The first call finds nothing and starts the lookup, so the server's answers must all be
    // registered above it.
    EXPECT_FALSE(cache->icon("com.remote.Mail", true));
    ASSERT_TRUE(finished("com.remote.Mail"));
    const auto icon = cache->icon("com.remote.Mail", true);
    ASSERT_TRUE(icon);
    // The 512 artwork is drawn down to 256.
    EXPECT_EQ(icon->width(), 256);
    EXPECT_EQ(icon->pixel(4, 4).alpha, 0) << "outside the rounded square";
    // The fill's blue is 240 of 255, about 0.941; the tolerance of 0.02 allows some five levels
    // for scaling and colour rounding.
    EXPECT_NEAR(icon->pixel(128, 128).blue, 240 / 255.0, 0.02);
    EXPECT_EQ(cache->generation.get(), before + 1);
    // Reads the file back through Qt, independently of the cache, to show that the 256 version was
    // stored and not the artwork as sent.
    const auto file = *cache->remoteIconFileURL("com.remote.Mail");
    const QImage stored(QString::fromStdString(file.string()));
    EXPECT_EQ(stored.size(), QSize(256, 256));
}

TEST_F(RemoteIconsOverHttps, RedirectsOffTheRulesAndOversizedArtworkFail) {
    // The lookup sent to plain http, the artwork sent off its domain, and artwork one byte past its limit.
    server.redirect("/lookup?bundleId=com.a.App&country=US&entity=software", "http://127.0.0.1:9/lookup");
    lookupAnswers("com.b.App", server.url("/b.png"));
    server.redirect("/b.png", "https://localhost:" + std::to_string(server.port()) + "/b2.png");
    lookupAnswers("com.c.App", server.url("/c.png"));
    server.stream("/c.png", AppIconCache::artworkBodyLimit + 1, "image/png");
    for (const char* id : { "com.a.App", "com.b.App", "com.c.App" }) {
        // Called to start the lookup; the result is checked after it has ended.
        cache->icon(id, true);
        ASSERT_TRUE(finished(id)) << id;
        EXPECT_FALSE(cache->icon(id, true)) << id;
        EXPECT_TRUE(cache->lastRemoteFailure(id)) << id;
    }
    EXPECT_EQ(server.hits("/b2.png"), 0u);
}

}
}

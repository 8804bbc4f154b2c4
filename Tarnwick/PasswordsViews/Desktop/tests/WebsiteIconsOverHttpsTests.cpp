// Website icon fetches end to end: the desktop HTTP client against the local HTTPS server, with the server's
// authority standing in for a public host, and the desktop codec's thumbnails.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/LocalHttpsServer.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Cache = PasswordWebsiteIconCache;

// Encodes a one-colour square straight into memory through a QBuffer. The side is the only input,
// so a test picks a size here and can compare the bytes it gets back with the ones it served.
Bytes websiteIconPng(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// An icon file of one PNG-compressed entry per side, in the order given, each a different colour.
Bytes websiteIconFile(const std::vector<int>& sides) {
    // The pictures are encoded before anything is written, because the directory that comes first
    // in the file has to state each picture's length and position.
    std::vector<Bytes> images;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        QImage image(sides[i], sides[i], QImage::Format_ARGB32);
        image.fill(QColor(40 * int(i), 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        images.emplace_back(bytes.begin(), bytes.end());
    }
    Bytes out;
    // Numbers go out low byte first: u16(0x0102) appends 02 then 01. u32 builds on it and writes
    // the low half before the high half.
    const auto u16 = [&](unsigned v) { out.push_back(std::uint8_t(v)); out.push_back(std::uint8_t(v >> 8)); };
    const auto u32 = [&](std::size_t v) { u16(unsigned(v & 0xFFFF)); u16(unsigned(v >> 16)); };
    u16(0), u16(1), u16(unsigned(sides.size()));
    // Picture data starts after the 6-byte header and one 16-byte entry per side, so three sides
    // put the first picture at 6 + 48 = 54. The loop then advances by each picture's length.
    std::size_t offset = 6 + 16 * sides.size();
    for (std::size_t i = 0; i < sides.size(); ++i) {
        // Width and height have one byte each, so 256 cannot be written as itself and is stored as
        // 0; 48 is stored as 48.
        out.push_back(std::uint8_t(sides[i] >= 256 ? 0 : sides[i]));
        out.push_back(std::uint8_t(sides[i] >= 256 ? 0 : sides[i]));
        out.push_back(0), out.push_back(0);
        u16(1), u16(32), u32(images[i].size()), u32(offset);
        offset += images[i].size();
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// The order of the members matters. The application comes before the run loop, the loop before the
// simulator and server that take it, and the server before the client, which is built with the
// server's certificate.
struct WebsiteIconsOverHttps : ::testing::Test {
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    test::TemporaryHome home;
    platform::desktop::QtRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::LocalHttpsServer server { loop };
    platform::desktop::DesktopHttpClient http { std::vector<std::string> { server.certificatePem() } };

    // The URL rule, with the test server's authority in place of a public name.
    std::function<bool(const Url&)> allowed() const {
        const int port = server.port();
        return [port](const Url& url) {
            return url.scheme() == std::string("https") && url.host() == std::string("127.0.0.1") && url.port() == port &&
                   !url.components().percentEncodedUser;
        };
    }
    // The outer optional says whether the callback ran at all, the inner one whether it brought a
    // response. A refusal is therefore a filled outer value holding an empty inner one, and a
    // timeout leaves the outer one empty.
    std::optional<std::optional<Cache::Response>> fetch(const std::string& path, std::size_t limit = Cache::iconByteLimit) {
        std::optional<std::optional<Cache::Response>> answer;
        auto token = Cache::downloadThrough(&http, *Url::parse(server.url(path)), limit,
                                            [&](std::optional<Cache::Response> r) { answer = std::move(r); }, allowed());
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // only recorded here and the callers' ASSERT_TRUE ends the test.
        EXPECT_TRUE(test::waitForEvents([&] { return answer.has_value(); }, 20)) << path;
        return answer;
    }
};

// The served type has mixed case and a parameter, "image/PNG; charset=binary", and must come back
// as plain "image/png". The address must be the redirect's target, not the one first asked for.
TEST_F(WebsiteIconsOverHttps, AnIconArrivesThroughARedirectWithItsTypeAndFinalAddress) {
    test::LocalHttpsServer::Response icon;
    icon.headers.emplace_back("Content-Type", "image/PNG; charset=binary");
    icon.body = websiteIconPng(48);
    server.respond("/cdn/icon.png", icon);
    server.redirect("/favicon.ico", server.url("/cdn/icon.png"));
    const auto answer = fetch("/favicon.ico");
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->mimeType, "image/png");
    EXPECT_EQ((*answer)->url.absoluteString(), server.url("/cdn/icon.png"));
    EXPECT_EQ((*answer)->data, icon.body);
}

TEST_F(WebsiteIconsOverHttps, RefusedRedirectsChallengesAndBodiesPastTheLimitGiveNothing) {
    server.redirect("/to-http", "http://127.0.0.1:" + std::to_string(server.port()) + "/plain.png");
    server.redirect("/to-other-host", "https://localhost:" + std::to_string(server.port()) + "/other.png");
    // The forbidden target would answer normally, so the zero hits checked below show that the
    // redirect was turned down before any request reached it.
    server.respond("/other.png", 200, "x", "image/png");
    test::LocalHttpsServer::Response ok;
    // The body behind the password is a valid icon, which leaves the challenge as the only reason
    // for an empty answer.
    ok.body = websiteIconPng(32);
    server.requireBasicAuth("/private.png", "ann", "secret", "Icons", ok);
    server.stream("/big.png", 2048, "image/png");
    server.respond("/missing.png", 404, "no", "text/plain");
    for (const char* path : { "/to-http", "/to-other-host", "/private.png", "/missing.png" }) {
        const auto answer = fetch(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_FALSE(*answer) << path;
    }
    EXPECT_EQ(server.hits("/other.png"), 0u);
    // The limit is inclusive: the same 2048-byte body fails against 2047 and passes against 2048.
    const auto small = fetch("/big.png", 2047);
    ASSERT_TRUE(small);
    EXPECT_FALSE(*small) << "one byte past the limit";
    const auto fits = fetch("/big.png", 2048);
    ASSERT_TRUE(fits);
    EXPECT_TRUE(*fits);
    for (const auto& request : server.requests()) EXPECT_EQ(request.headers.count("authorization"), 0u) << "no credential is ever sent";
    for (const auto& request : server.requests()) EXPECT_EQ(request.headers.count("cookie"), 0u);
}

TEST_F(WebsiteIconsOverHttps, ThumbnailsAreAtMost96PixelsAndNeverUnder8) {
    auto codec = std::make_shared<platform::desktop::DesktopImageCodec>();
    // The one-argument decodeIcon is given no codec, so the desktop one is put into the simulated
    // machine's services first.
    sim.services().imageCodec = codec;
    const auto big = Cache::decodeIcon(websiteIconPng(256));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 96);
    EXPECT_FALSE(Cache::decodeIcon(websiteIconPng(4)));
    EXPECT_FALSE(Cache::decodeIcon(Bytes { 'n', 'o', 'p', 'e' }));
}

// The largest picture sits in the middle, so neither taking the first entry nor taking the last
// would pass.
TEST_F(WebsiteIconsOverHttps, AnIconFileOfSeveralSizesGivesItsLargest) {
    const platform::desktop::DesktopImageCodec codec;
    const Bytes sizes = websiteIconFile({ 16, 48, 32 });
    EXPECT_EQ(codec.frameWidths(sizes), (std::vector<int> { 16, 48, 32 })) << "read before any is decoded";
    const auto icon = Cache::decodeIcon(sizes, codec);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 48);
    EXPECT_EQ(icon->height(), 48);
    // Red is 40 times the entry's index: 0 for the 16-pixel picture, 40 for the 48-pixel one and
    // 80 for the 32-pixel one. The first pixel byte therefore tells which entry was decoded.
    EXPECT_EQ(icon->pixels()[0], 40) << "the second entry's colour";
    EXPECT_FALSE(Cache::decodeIcon(websiteIconFile({ 4 }), codec)) << "under 8 pixels";
    EXPECT_FALSE(codec.frameThumbnail(sizes, 3, 96)) << "no such frame";
    EXPECT_EQ(codec.frameWidths(websiteIconPng(20)), (std::vector<int> { 20 })) << "a file of one picture";
}

}  // namespace
}  // namespace tarnwick

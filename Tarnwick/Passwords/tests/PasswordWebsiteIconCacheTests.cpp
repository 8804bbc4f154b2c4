/*
 * Checks the rules that pick website icons and the loads that fetch them. The rule tests call
 * static functions of the cache on tables of inputs. The load tests put a scripted fetch in place
 * of the network and a marker check in place of the decoder. Requests go into the cache, the
 * script posts its answers to the virtual run loop, and a test must run that loop before it looks
 * at results that need a fetch.
 */
#include <gtest/gtest.h>

#include <deque>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"

namespace tarnwick {
namespace {

using Cache = PasswordWebsiteIconCache;
using Response = PasswordWebsiteIconCache::Response;

std::optional<std::string> originText(std::vector<std::string> texts) {
    const auto url = Cache::origin(texts);
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

// A row lists texts in order and the first usable one decides: the mail address is passed over and
// example.org wins. http is raised to https; default ports, user info, path, query and fragment
// are dropped, but port 8443 rules a text out.
TEST(PasswordWebsiteIconRules, OriginsAreHttpsHostsOnDefaultPorts) {
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        { { "ann@example.com", "example.org" }, "https://example.org/" },  // an address is not a website
        { { "  http://Example.COM:80/login?x=1#f " }, "https://example.com/" },
        { { "https://example.com:443/a" }, "https://example.com/" },
        { { "https://example.com:8443/" }, std::nullopt },
        { { "ftp://example.com", "file:///etc/passwd", "" }, std::nullopt },
        { { "https://user:pw@bank.example.com/x" }, "https://bank.example.com/" },
        { { "www.example.com/path" }, "https://www.example.com/" },  // www is kept: its own origin
        { { "https://192.168.1.1/", "https://localhost/", "https://printer.local/" }, std::nullopt },
    };
    for (const auto& [texts, expected] : cases) EXPECT_EQ(originText(texts), expected) << texts.front();
}

// A name needs at least two labels, and the last may not be a number. A label may hold up to 63
// characters, so 63 letters before ".com" pass and 64 fail. Names for local networks and onion
// services are refused although they are well formed.
TEST(PasswordWebsiteIconRules, HostsMustBePublicDnsNames) {
    const std::pair<std::string, bool> cases[] = {
        { "example.com", true },
        { "xn--bcher-kva.example", true },
        { "a.b.c.example.co.uk", true },
        { "127.0.0.1", false },
        { "127.1", false },         // short form
        { "0x7f.1", false },        // hexadecimal form
        { "2130706433", false },    // one number
        { "example.com.", false },  // trailing dot
        { "example..com", false },
        { "machine", false },
        { "host.123", false },
        { "shop.onion", false },
        { "router.lan", false },
        { "printer.home.arpa", false },
        { "home.arpa", false },
        { "under_score.com", false },
        { "-lead.com", false },
        { "trail-.com", false },
        { std::string(63, 'a') + ".com", true },
        { std::string(64, 'a') + ".com", false },
    };
    for (const auto& [host, allowed] : cases) EXPECT_EQ(Cache::isAllowedHost(host), allowed) << host;
    EXPECT_FALSE(Cache::isAllowedIconURL(*Url::parse("http://example.com/a.png")));
    EXPECT_FALSE(Cache::isAllowedIconURL(*Url::parse("https://example.com:8443/a.png")));
    EXPECT_FALSE(Cache::isAllowedIconURL(*Url::parse("https://u:p@example.com/a.png")));
    EXPECT_TRUE(Cache::isAllowedIconURL(*Url::parse("https://example.com:443/a.png")));
}

// The result is an index: { 16, 32, 48 } gives 2, and the earlier of two equal widths wins, so {
// 48, 32, 48 } gives 0. An empty list gives 0 too, so the result alone does not prove that a frame
// exists.
TEST(PasswordWebsiteIconRules, TheFirstOfTheWidestFramesIsTaken) {
    const std::vector<std::pair<std::vector<int>, int>> cases {
        { {}, 0 }, { { 16 }, 0 }, { { 16, 32, 48 }, 2 }, { { 48, 32, 48 }, 0 }, { { 16, 0, 32, 32 }, 2 }, { { 0, 0 }, 0 },
    };
    for (const auto& [widths, best] : cases) EXPECT_EQ(Cache::widestFrame(widths), best) << widths.size();
}

// Raster links in page order fill the four places: a.png, touch.png, b.png and c.png. The repeated
// a.png takes no second place, d.png comes too late, and the vector icon is left out although it
// stands first. The mask icon, the link without rel, the http link and the one to an IP address do
// not count.
TEST(PasswordWebsiteIconRules, IconLinksAreRankedRasterFirstAndCappedAtFour) {
    const std::string html = R"(<html><head>
        <LINK rel="icon" type="image/svg+xml" href="/vector.svg">
        <link rel='shortcut icon' href="/a.png?x=1&amp;y=2">
        <link rel=mask-icon href="/mask.svg">
        <link href="/no-rel.png">
        <link rel="apple-touch-icon" href="//cdn.example.com/touch.png">
        <link rel="icon" href="http://example.com/plain.png">
        <link rel="icon" href="https://10.0.0.1/ip.png">
        <link rel="icon" href="b.png">
        <link rel="icon" href="/a.png?x=1&amp;y=2">
        <link rel="apple-touch-icon-precomposed" href="/c.png">
        <link rel="icon" href="/d.png">
    </head></html>)";
    const auto found = Cache::iconCandidates(html, *Url::parse("https://example.com/start/page"));
    std::vector<std::string> texts;
    for (const auto& u : found) texts.push_back(u.absoluteString());
    EXPECT_EQ(texts, (std::vector<std::string> { "https://example.com/a.png?x=1&y=2", "https://cdn.example.com/touch.png",
                                                 "https://example.com/start/b.png", "https://example.com/c.png" }));
}

// A fetch that answers on a later turn from a table, recording what was asked.
struct ScriptedIconFetch {
    std::map<std::string, std::optional<Response>> answers;
    std::vector<std::string> asked;
    bool hold { false };
    std::deque<std::function<void()>> held;

    // The returned function keeps a pointer to this object, so the script must outlive its use by
    // the cache. A URL missing from the table fails like one stored with nullopt.
    Cache::Fetch fetch() {
        return [this](const Url& url, std::size_t, std::function<void(std::optional<Response>)> done) {
            asked.push_back(url.absoluteString());
            auto it = answers.find(url.absoluteString());
            auto answer = it == answers.end() ? std::optional<Response>() : it->second;
            // Shared by the delivery and the Cancellable: a cancel clears it, and a delivery
            // already posted or held then does nothing.
            auto live = std::make_shared<bool>(true);
            auto deliver = [live, done, answer] {
                if (*live) done(answer);
            };
            if (hold) held.push_back(deliver);
            else RunLoop::main().post(deliver);
            return Cancellable([live] { *live = false; });
        };
    }
    // Needs a non-empty queue. The oldest answer is only posted, so the cache sees it when the
    // loop runs next.
    void releaseOne() {
        auto next = held.front();
        held.pop_front();
        RunLoop::main().post(next);
    }
};

Response iconBytes(const std::string& url, std::string marker) {
    return { Bytes(marker.begin(), marker.end()), *Url::parse(url), std::string("image/png") };
}

// Bytes starting with "png" decode to a 16-pixel bitmap; anything else is not an image.
std::optional<platform::Bitmap> decodeMarker(const Bytes& data) {
    if (data.size() < 3 || std::string(data.begin(), data.begin() + 3) != "png") return std::nullopt;
    return platform::Bitmap::filled(16, 16, platform::Color { 1, 0, 0, 1 });
}

// The members are built in this order: the script must exist before the cache takes its fetch, and
// it is destroyed after the cache.
struct PasswordWebsiteIconLoads : ::testing::Test {
    VirtualRunLoop loop;
    ScriptedIconFetch script;
    Cache cache { script.fetch(), &decodeMarker };
    std::vector<std::optional<platform::Bitmap>> answers;

    void request(const std::string& origin) {
        cache.image(*Url::parse(origin), [this](std::optional<platform::Bitmap> b) { answers.push_back(b); });
    }
};

TEST_F(PasswordWebsiteIconLoads, TheFaviconFirstThenThePagesLinksAndOneLoadPerOrigin) {
    script.answers["https://a.example/favicon.ico"] = iconBytes("https://a.example/favicon.ico", "not an image");
    Response page { {}, *Url::parse("https://www.a.example/home"), std::string("text/html") };
    const std::string html = R"(<link rel="icon" href="/favicon.ico"><link rel="icon" href="/x.png"><link rel="icon" href="/y.png">)";
    page.data = Bytes(html.begin(), html.end());
    script.answers["https://a.example/"] = page;
    script.answers["https://www.a.example/x.png"] = iconBytes("https://www.a.example/x.png", "png!");
    // Both requests come before the loop runs, so the second joins the load of the first: two
    // answers, but one series of four fetches.
    request("https://a.example/");
    request("https://a.example/");
    loop.runUntilIdle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0] && answers[1]);
    EXPECT_EQ(script.asked, (std::vector<std::string> { "https://a.example/favicon.ico", "https://a.example/",
                                                        "https://www.a.example/favicon.ico", "https://www.a.example/x.png" }))
        << "the page's own favicon link is another URL after the redirect; y.png is never needed";
    request("https://a.example/");
    EXPECT_EQ(answers.size(), 3u) << "cached: answered at once";
    EXPECT_EQ(script.asked.size(), 4u);

    // Only canonical origins are served, without any network access.
    request("https://a.example/path");
    request("https://a.example:444/");
    EXPECT_EQ(answers.size(), 5u);
    EXPECT_FALSE(answers[3] || answers[4]);
    EXPECT_EQ(script.asked.size(), 4u);
}

// Both bodies link to i.png, so a third fetch would mean that the link was followed. The first
// round fails on the type, the second on the bytes ff fe, which cannot occur in UTF-8.
TEST_F(PasswordWebsiteIconLoads, APageThatIsNotHtmlOrUtf8GivesNoCandidates) {
    for (const auto& [mime, body] : { std::pair<std::string, std::string> { "text/plain", "<link rel=icon href=/i.png>" },
                                      { "text/html", "<link rel=icon href=/i.png>\xff\xfe" } }) {
        // The first round leaves a failure for this origin. Unless it is dropped here, the second
        // round would be answered without a fetch and asked would stay empty.
        cache.cancelAll();
        script.asked.clear();
        script.answers["https://b.example/"] = Response { Bytes(body.begin(), body.end()), *Url::parse("https://b.example/"), mime };
        request("https://b.example/");
        loop.runUntilIdle();
        EXPECT_EQ(script.asked.size(), 2u) << mime;
    }
}

TEST_F(PasswordWebsiteIconLoads, FourAtOnceFailuresWaitFiveMinutesAndTheTableResetsAt512) {
    script.hold = true;
    for (int i = 0; i < 5; ++i) request("https://s" + std::to_string(i) + ".example/");
    loop.runUntilIdle();
    EXPECT_EQ(script.asked.size(), 4u) << "the fifth waits for a slot";
    EXPECT_EQ(cache.activeLoadsForTesting(), 4);
    script.releaseOne();  // s0's favicon fails; its home page comes next in the same slot
    loop.runUntilIdle();
    EXPECT_EQ(script.asked.back(), "https://s0.example/");
    // The queue holds the favicons of s1 to s3 and then s0's home page, so three releases reach
    // just the favicons. Their failures ask for three home pages: five fetches plus three make
    // eight.
    for (int i = 0; i < 3; ++i) script.releaseOne();  // the other favicons fail too
    loop.runUntilIdle();
    EXPECT_EQ(script.asked.size(), 8u) << "no fifth load while four run";
    script.releaseOne();  // s0's home page fails: s0 is done and its slot passes to s4
    loop.runUntilIdle();
    EXPECT_EQ(script.asked.back(), "https://s4.example/favicon.ico");
    EXPECT_EQ(cache.activeLoadsForTesting(), 4);
    script.hold = false;
    while (!script.held.empty()) script.releaseOne();
    loop.runUntilIdle();
    while (!script.held.empty()) script.releaseOne();
    loop.runUntilIdle();
    EXPECT_EQ(answers.size(), 5u);
    EXPECT_EQ(cache.activeLoadsForTesting(), 0);

    const auto askedBefore = script.asked.size();
    request("https://s0.example/");
    EXPECT_EQ(script.asked.size(), askedBefore) << "a recent failure answers none at once";
    loop.advance(301);
    request("https://s0.example/");
    loop.runUntilIdle();
    EXPECT_GT(script.asked.size(), askedBefore) << "after 300 s it loads again";

    // The table still holds five entries, s0 to s4: s0's new failure replaces its old one, and
    // entries past their time stay counted.
    for (int i = 0; i < 520; ++i) request("https://f" + std::to_string(i) + ".example/");
    loop.runUntilIdle();
    // 5 + 507 reach 512; the next failure empties the table and the last 12 follow it.
    EXPECT_EQ(cache.failureCountForTesting(), 13u);
}

// Four of the six loads are running and two wait for a slot; the cancel answers both kinds at
// once, before the loop runs again.
TEST_F(PasswordWebsiteIconLoads, CancelAllAnswersNoneRecordsNothingAndFreesTheSlots) {
    script.hold = true;
    for (int i = 0; i < 6; ++i) request("https://c" + std::to_string(i) + ".example/");
    loop.runUntilIdle();
    cache.cancelAll();
    EXPECT_EQ(answers.size(), 6u);
    for (const auto& a : answers) EXPECT_FALSE(a);
    EXPECT_EQ(cache.activeLoadsForTesting(), 0);
    EXPECT_EQ(cache.failureCountForTesting(), 0u);
    while (!script.held.empty()) script.releaseOne();
    loop.runUntilIdle();
    EXPECT_EQ(answers.size(), 6u) << "late answers of cancelled loads reach no one";
    EXPECT_EQ(cache.failureCountForTesting(), 0u);

    script.hold = false;
    script.answers["https://c0.example/favicon.ico"] = iconBytes("https://c0.example/favicon.ico", "png");
    // Had the cancel been recorded as a failure, this request would get none without a fetch.
    request("https://c0.example/");
    loop.runUntilIdle();
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_TRUE(answers.back()) << "a fresh load after the cancel";
}

}  // namespace
}  // namespace tarnwick

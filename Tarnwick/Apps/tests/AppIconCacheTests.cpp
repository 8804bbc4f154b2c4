/*
 * Exercises the icon cache on a simulated machine, with a virtual clock, a scripted HTTP service
 * and a temporary home. The fixture's tests set up pictures and responses first, ask for an icon,
 * let the worker and the main queue run dry with settle(), and then ask again. That order matters,
 * because a first request returns nothing and merely starts the work. What counts afterwards is
 * which keys are held, how far the generation rose and which requests went out. The tests without
 * the fixture check plain functions: the hash, the country order, the artwork address rule and the
 * reading of lookup bodies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <unicode/locid.h>

#include <clocale>
#include <thread>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Apps/Fnv1a.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::HttpResponse;

// The result decodes without a registerImage call, unlike texts made with bytesOf, which the
// simulated codec has to be told about first.
Bytes pictureBytes(int side, platform::Color color) { return platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(side, side, color)); }

// An empty type leaves the Content-Type header out altogether, so a test can tell a missing type
// from a wrong one.
HttpResponse imageResponse(Bytes body, std::string type = "image/png") {
    HttpResponse r;
    r.statusCode = 200;
    if (!type.empty()) r.headers.emplace_back("Content-Type", type);
    r.body = std::move(body);
    return r;
}

// Both values are pasted in without JSON escaping, so they must hold no quotes or backslashes. The
// body ends in a closing brace, which the size tests use as the place to insert padding.
std::string lookupBody(const std::string& bundleID, const std::string& artwork) {
    return R"({"resultCount":1,"results":[{"bundleId":")" + bundleID + R"(","artworkUrl512":")" + artwork + R"("}]})";
}

// Members are destroyed in reverse order, and the order here relies on that: the subscription
// handle goes before the vector its callback fills, and the cache goes before the strings its
// closures read and before the simulated machine and loop.
struct IconCacheFixture : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::string region = "US";
    std::string host = "lookup.test";
    std::string domain = "cdn.test";
    std::unique_ptr<AppIconCache> cache;
    std::vector<int> generations;
    Cancellable watch;

    const std::string editorEntry = "/usr/share/applications/org.example.Editor.desktop";

    void SetUp() override {
        sim.workspace.install(app("org.example.Editor", editorEntry));
        // The simulated icon for a path has the bytes "icon:" plus that path. Registering the same
        // text with the codec gives the editor a 64 by 64 picture; without it the bytes would not
        // decode.
        sim.imageCodec.registerImage(bytesOf("icon:" + editorEntry), Bitmap::filled(64, 64, { 1, 0, 0, 1 }));
        make();
    }

    // The identifier doubles as the display name, and the entry path becomes the bundle URL from
    // which the icon is found.
    static platform::sim::AppSpec app(std::string id, std::string entry) {
        auto spec = platform::sim::AppSpec::named(id, id);
        spec.bundleURL = entry;
        return spec;
    }

    // May be called again within a test to start over with empty memory. The temporary home and
    // the HTTP log stay, so files and earlier requests carry over to the new cache.
    void make() {
        AppIconCache::Setup setup;
        // The settings are closures over the fixture's members, not copies, so a test can change
        // region, host or domain after the cache is built.
        setup.region = [this] { return region; };
        setup.lookupHost = [this] { return host; };
        setup.artworkDomain = [this] { return domain; };
        // Small enough for a test to overflow: the eviction test brings in twelve file icons, and
        // the first is then gone.
        setup.countLimit = 8;
        cache = std::make_unique<AppIconCache>(std::move(setup));
        watch = cache->generation.sink([this](int g) { generations.push_back(g); });
        generations.clear();  // the subscription's first value is the current one
    }

    // Runs the worker and the main queue until both are quiet.
    void settle() {
        // One pass is not enough, since a worker result lands on the main queue and can start a
        // request whose answer needs the worker again. The rounds do not move the virtual clock,
        // so a response scripted with a delay stays pending. A failed ASSERT leaves this function
        // but not the calling test.
        for (int round = 0; round < 8; ++round) {
            ASSERT_TRUE(cache->worker().drain());
            loop.runUntilIdle();
        }
    }

    // The lookup requests made so far, by their country.
    std::vector<std::string> lookupCountries() const {
        std::vector<std::string> out;
        // Artwork downloads are in the same log and have no country, so they are skipped.
        // "country=" is 8 characters long, and the two after it are the code: "country=GB&entity"
        // gives "GB".
        for (const auto& r : sim.http.requests())
            if (r.url.find("/lookup?") != std::string::npos) out.push_back(r.url.substr(r.url.find("country=") + 8, 2));
        return out;
    }

    // The optional is dereferenced unchecked, so host must not be empty here: an empty host yields
    // no URL.
    std::string lookupURL(const std::string& id, const std::string& country) const {
        return *AppIconCache::lookupURL(host, id, country);
    }
    // One country's lookup answering with an artwork URL, and that URL answering with a picture.
    void scriptRemote(const std::string& id, const std::string& country, const std::string& artwork, HttpResponse picture) {
        sim.http.respond(lookupURL(id, country), 200, lookupBody(id, artwork));
        sim.http.respond(artwork, std::move(picture));
    }
};

// Names of stored icon files are made from this hash, so a change in its results would leave the
// files already on disk unfound.
TEST(AppIconHash, FnvOfKnownTexts) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
}

// Two requests before the first answer must share one piece of work, which shows as a single
// generation step.
TEST_F(IconCacheFixture, AnswersFromMemoryAfterOneArrival) {
    EXPECT_FALSE(cache->icon(""));
    EXPECT_FALSE(cache->flatIcon(""));
    EXPECT_FALSE(cache->flatIcon("org.example.Editor")) << "the first request only asks the worker";
    EXPECT_FALSE(cache->flatIcon("org.example.Editor"));
    settle();
    EXPECT_EQ(generations, (std::vector<int> { 1 })) << "one arrival, however often it was asked for";
    const auto flat = cache->flatIcon("org.example.Editor");
    ASSERT_TRUE(flat);
    // The flat picture is 256 on each side although its source is 64, while the raw one keeps the
    // size it came with. One flat request leaves both in memory under separate keys.
    EXPECT_EQ(flat->width(), 256);
    EXPECT_EQ(flat->height(), 256);
    ASSERT_TRUE(cache->icon("org.example.Editor"));
    EXPECT_EQ(cache->icon("org.example.Editor")->width(), 64);
    EXPECT_TRUE(cache->holds("raw|Light|org.example.Editor"));
    EXPECT_TRUE(cache->holds("flat|Light|org.example.Editor"));
    // A second settling shows that answers from memory queue no further work: the generation count
    // stays at one, and a locally found icon causes no request.
    settle();
    EXPECT_EQ(generations.size(), 1u);
    EXPECT_TRUE(sim.http.requests().empty());
}

// Memory keys and the workspace lookup take the identifier exactly as written, in contrast to the
// remote side, where spellings that differ in case share one task and one file.
TEST_F(IconCacheFixture, KeysKeepTheirCaseAndUninstalledAppsTouchNothing) {
    sim.workspace.install(app("org.example.MixedCase", "/apps/mixed.desktop"));
    sim.imageCodec.registerImage(bytesOf("icon:/apps/mixed.desktop"), Bitmap::filled(8, 8, { 0, 1, 0, 1 }));
    cache->icon("org.example.MixedCase");
    cache->icon("org.example.mixedcase");
    settle();
    EXPECT_TRUE(cache->holds("raw|Light|org.example.MixedCase"));
    EXPECT_TRUE(cache->icon("org.example.MixedCase"));
    EXPECT_FALSE(cache->icon("org.example.mixedcase")) << "the workspace knows the identifier as written only";

    // With false as the second argument, an icon that is not found locally must not lead to a
    // lookup. Even the folder for remote icons must not appear, however often the icon is asked
    // for.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(cache->icon("org.example.Missing", false));
    settle();
    EXPECT_TRUE(sim.http.requests().empty());
    EXPECT_FALSE(fs::exists(*cache->remoteIconDirectory()));
}

// Fills raw, flat, file and runtime entries under Light, so that the switch has one of each kind
// to remove.
TEST_F(IconCacheFixture, AppearanceSwitchEmptiesEveryCacheOnce) {
    auto editor = sim.workspace.launch(app("org.example.Editor", editorEntry));
    cache->flatIcon("org.example.Editor");
    cache->fileIcon("/tmp/notes.txt");
    cache->runningApplicationIcon("org.example.Editor", editor->processIdentifier(), editor->launchDate());
    settle();
    ASSERT_TRUE(cache->holds("flat|Light|org.example.Editor"));
    // Read after settling, so the arrivals are already counted and the one further step can come
    // from the flush alone. Four kinds of entry are emptied, yet observers are told once.
    const int before = cache->generation.get();
    sim.appearance.setDark(true);
    loop.runUntilIdle();
    EXPECT_EQ(cache->generation.get(), before + 1);
    EXPECT_EQ(cache->appearanceWord(), "Dark");
    for (const char* key : { "raw|Light|org.example.Editor", "flat|Light|org.example.Editor", "file|Light|/tmp/notes.txt" })
        EXPECT_FALSE(cache->holds(key)) << key;
    EXPECT_FALSE(cache->holds(cache->runtimeKey("org.example.Editor", editor->processIdentifier(), editor->launchDate())));
    // The same identifier misses now because the appearance is part of the key. The new request
    // fills Dark entries, the raw picture as well as the flat one.
    EXPECT_FALSE(cache->flatIcon("org.example.Editor"));
    settle();
    EXPECT_TRUE(cache->holds("flat|Dark|org.example.Editor"));
    EXPECT_TRUE(cache->holds("raw|Dark|org.example.Editor"));
}

// The request is made under Light and the switch happens before settle(). The late answer belongs
// to an appearance that has passed: it must not be stored, and it must not raise the generation
// beyond the step the flush made.
TEST_F(IconCacheFixture, AnswerOfAnEarlierAppearanceIsDropped) {
    cache->icon("org.example.Editor");
    sim.appearance.setDark(true);
    loop.runUntilIdle();
    const int afterFlush = cache->generation.get();
    settle();
    EXPECT_FALSE(cache->holds("raw|Light|org.example.Editor"));
    EXPECT_EQ(cache->generation.get(), afterFlush);
}

// No application with this identifier is installed; the picture comes from the path
// /Applications/Tarnwick.app. All four spellings must reach it.
TEST_F(IconCacheFixture, CompanionIdentifierInAnyCaseAndLocale) {
    sim.imageCodec.registerImage(bytesOf("icon:/Applications/Tarnwick.app"), Bitmap::filled(16, 16, { 0, 0, 1, 1 }));
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale is changed.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string previous = saved ? saved : "C";
    const icu::Locale previousIcu = icu::Locale::getDefault();
    // In a Turkish locale "I" lower-cases to a dotless i; the comparison must not care.
    const bool turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    // ICU keeps a default locale of its own, apart from the C library's. Setting it too keeps the
    // test meaningful on machines where tr_TR.UTF-8 is not installed and the call above returns
    // null.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    for (const char* id : { "HV.TarnwickPhone", "hv.tarnwickphone", "HV.TARNWICKPHONE", "hV.TaRnWiCkPhOnE" }) {
        cache->icon(id);
        settle();
        EXPECT_TRUE(cache->icon(id)) << id << (turkish ? " (tr_TR)" : "");
    }
    EXPECT_EQ(lowercasedBundleIdentifier("HV.TARNWICKPHONE"), "hv.tarnwickphone");
    EXPECT_EQ(lowercasedBundleIdentifier("IŞIK"), "işik") << "only the dotted/dotless rule of a locale is left out";
    // Both locales belong to the whole process and would leak into later tests. The loop above
    // uses EXPECT, so a failed check still gets here.
    std::setlocale(LC_ALL, previous.c_str());
    icu::Locale::setDefault(previousIcu, status);
}

TEST_F(IconCacheFixture, RunningProcessIcon) {
    auto spec = app("org.example.Viewer", "/apps/viewer.desktop");
    // The window icon is the one picture registered for this application; the desktop entry's own
    // has none. A picture 32 wide can therefore come from nowhere else.
    spec.icon = platform::ImageData { "public.png", { 32, 32 }, bytesOf("window-icon") };
    sim.imageCodec.registerImage(bytesOf("window-icon"), Bitmap::filled(32, 32, { 1, 1, 0, 1 }));
    sim.workspace.install(spec);
    // Half a second is exact in binary floating point, so the date prints as 700000000.5 in the
    // key without rounding digits.
    const Date first = Date::fromTimeIntervalSinceReferenceDate(700000000.5);

    // Not started yet: the application's icon, and no "runtime" entry.
    const std::int32_t pid = 4242;
    cache->runningApplicationIcon("org.example.Viewer", pid, first);
    settle();
    EXPECT_FALSE(cache->holds(cache->runtimeKey("org.example.Viewer", pid, first)));

    // Fixing the process number before the launch makes the running process match the number
    // already asked for above.
    spec.processIdentifier = pid;
    auto running = sim.workspace.launch(spec);
    loop.runUntilIdle();
    EXPECT_FALSE(cache->runningApplicationIcon("org.example.Viewer", pid, first)) << "asked on the worker";
    settle();
    const auto icon = cache->runningApplicationIcon("org.example.Viewer", pid, first);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 32);
    // The launch date is part of the key, so a process number used again by a later launch gets
    // its own entry. A whole number of seconds keeps one decimal, 7 becoming "7.0", and an absent
    // date is written as -1.0.
    EXPECT_EQ(cache->runtimeKey("org.example.Viewer", pid, first), "runtime|Light|org.example.Viewer|4242|700000000.5");
    EXPECT_EQ(cache->runtimeKey("org.example.Viewer", pid, Date::fromTimeIntervalSinceReferenceDate(7)),
              "runtime|Light|org.example.Viewer|4242|7.0");
    EXPECT_EQ(cache->runtimeKey("org.example.Viewer", pid, std::nullopt), "runtime|Light|org.example.Viewer|4242|-1.0");
}

// Nothing creates this path on disk: the icon is keyed by the path text and found through it
// alone.
TEST_F(IconCacheFixture, FileIconsByPathAnArrivalEach) {
    sim.imageCodec.registerImage(bytesOf("icon:/missing/file.txt"), Bitmap::filled(4, 4, { 0, 0, 0, 1 }));
    EXPECT_FALSE(cache->fileIcon("/missing/file.txt"));
    settle();
    EXPECT_TRUE(cache->fileIcon("/missing/file.txt"));
    EXPECT_TRUE(cache->holds("file|Light|/missing/file.txt"));
    EXPECT_EQ(generations.size(), 1u);
}

// With a limit of 8, twelve icons push out the earliest. Settling after each one fixes the order
// of arrival, so it is certain that /files/0 is the oldest.
TEST_F(IconCacheFixture, EvictionNeverRaisesTheGeneration) {
    for (int i = 0; i < 12; ++i) {
        const std::string path = "/files/" + std::to_string(i);
        sim.imageCodec.registerImage(bytesOf("icon:" + path), Bitmap::filled(2, 2, { 0, 0, 0, 1 }));
        cache->fileIcon(path);
        settle();
    }
    // Taken after the twelve arrivals. Neither the eviction nor the miss that follows may change
    // it; the next step comes when the worker has rebuilt the picture.
    const int settled = cache->generation.get();
    EXPECT_FALSE(cache->holds("file|Light|/files/0")) << "the oldest went past the count";
    EXPECT_TRUE(cache->holds("file|Light|/files/11"));
    EXPECT_FALSE(cache->fileIcon("/files/0"));
    EXPECT_EQ(cache->generation.get(), settled);
    settle();
    EXPECT_TRUE(cache->fileIcon("/files/0")) << "rebuilt on the next request";
}

TEST_F(IconCacheFixture, NothingOfTheLookupRunsOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    // Atomic because the hook runs on the worker's thread while the test owns the counters.
    std::atomic<int> onMain { 0 }, onWorker { 0 };
    // Set before the first request, so no work can slip by uncounted.
    cache->workerHook = [&] { (std::this_thread::get_id() == mainThread ? onMain : onWorker)++; };
    cache->flatIcon("org.example.Editor");
    cache->fileIcon("/x.txt");
    cache->icon("org.example.Remote", true);
    settle();
    EXPECT_EQ(onMain.load(), 0);
    // A lower bound: the three requests need at least one piece of work each, and one request may
    // need several.
    EXPECT_GE(onWorker.load(), 3);
}

// ---- Remote icons

TEST(RemoteIconRules, CountriesAndArtworkHosts) {
    // The region comes first and US follows as the fallback, without being listed twice. A
    // lower-case region is raised, so "gb" gives GB and then US, and an empty one leaves US alone.
    EXPECT_EQ(AppIconCache::lookupCountries("US"), (std::vector<std::string> { "US" }));
    EXPECT_EQ(AppIconCache::lookupCountries(""), (std::vector<std::string> { "US" }));
    EXPECT_EQ(AppIconCache::lookupCountries("gb"), (std::vector<std::string> { "GB", "US" }));
    // A host passes if it equals the domain or ends in a dot plus the domain. So is1.cdn.test is
    // accepted, while evilcdn.test, which ends in the same letters without the dot, is not. Scheme
    // and host are compared without regard to case, and the scheme has to be https.
    const std::pair<const char*, bool> urls[] = {
        { "https://cdn.test/a.png", true },         { "https://is1.cdn.test/a.png", true },
        { "HTTPS://IS1.CDN.TEST/a.png", true },     { "http://is1.cdn.test/a.png", false },
        { "ftp://cdn.test/a.png", false },          { "https://evilcdn.test/a.png", false },
        { "https://cdn.test.evil/a.png", false },   { "https://other.test/a.png", false },
        { "https:///a.png", false },                { "not a url", false },
    };
    for (auto [url, accepted] : urls) EXPECT_EQ(AppIconCache::acceptsArtworkURL(url, "cdn.test"), accepted) << url;
    // An empty domain accepts nothing; treated as a plain suffix it would match every host.
    EXPECT_FALSE(AppIconCache::acceptsArtworkURL("https://cdn.test/a.png", ""));
    // The identifier is percent-encoded: & becomes %26 and = becomes %3D. Left as they are, they
    // would end the bundleId value and add a parameter to the query.
    EXPECT_EQ(AppIconCache::lookupURL("lookup.test", "com.a&b=c", "GB"),
              "https://lookup.test/lookup?bundleId=com.a%26b%3Dc&country=GB&entity=software");
    EXPECT_EQ(AppIconCache::lookupURL("", "com.a", "US"), std::nullopt);
}

// The first entry with a matching identifier, in any case, decides. If it has no artwork, a later
// match does not make up for it. Entries for other applications are passed over, but an entry
// without bundleId spoils the whole body. The 100 size serves when the 512 one is absent, and the
// address still has to pass the artwork rule.
TEST(RemoteIconRules, LookupBodies) {
    const std::string art = "https://a.cdn.test/512.png";
    const std::tuple<const char*, std::string, std::optional<std::string>> bodies[] = {
        { "case differs", R"({"results":[{"bundleId":"COM.Example.App","artworkUrl512":")" + art + R"("}]})", art },
        { "only 100", R"({"results":[{"bundleId":"com.example.app","artworkUrl100":"https://cdn.test/100.png"}]})",
          "https://cdn.test/100.png" },
        { "first match has none", R"({"results":[{"bundleId":"com.example.app"},{"bundleId":"com.example.app","artworkUrl512":")" + art + R"("}]})",
          std::nullopt },
        { "other app first", R"({"results":[{"bundleId":"com.other","artworkUrl512":"https://cdn.test/o.png"},{"bundleId":"com.example.app","artworkUrl512":")" + art + R"("}]})",
          art },
        { "no results key", R"({"resultCount":0})", std::nullopt },
        { "result without bundleId", R"({"results":[{"artworkUrl512":")" + art + R"("},{"bundleId":"com.example.app","artworkUrl512":")" + art + R"("}]})",
          std::nullopt },
        { "insecure artwork", R"({"results":[{"bundleId":"com.example.app","artworkUrl512":"http://cdn.test/a.png"}]})", std::nullopt },
        { "not json", "<html>", std::nullopt },
    };
    for (const auto& [name, body, expected] : bodies)
        EXPECT_EQ(AppIconCache::artworkFromLookup(bytesOf(body), "com.example.app", "cdn.test"), expected) << name;
}

TEST_F(IconCacheFixture, RegionsDecideTheCountries) {
    const std::tuple<std::string, std::vector<std::string>> cases[] = {
        { "US", { "US" } },
        { "", { "US" } },
        { "GB", { "GB", "US" } },
    };
    for (const auto& [r, expected] : cases) {
        region = r;
        make();
        // The HTTP log belongs to the machine and outlives each cache, so the requests of earlier
        // rows are left out by position.
        const auto before = sim.http.requests().size();
        // No answer is scripted for these lookups, so they fail and the search moves through its
        // whole list of countries. For GB that means two requests, for US one.
        cache->icon("com.remote.App" + r, true);
        settle();
        std::vector<std::string> asked;
        for (std::size_t i = before; i < sim.http.requests().size(); ++i) {
            const auto& url = sim.http.requests()[i].url;
            asked.push_back(url.substr(url.find("country=") + 8, 2));
        }
        EXPECT_EQ(asked, expected) << r;
    }
    // Lookups carry their own limits, 8 seconds and 1 MiB, smaller than those for artwork.
    EXPECT_EQ(sim.http.requests().front().timeout, 8);
    EXPECT_EQ(sim.http.requests().front().maxBodyBytes, 1'048'576u);
}

// Follows one remote icon from the refused first country through the second to memory and disk.
// The failed GB attempt shows up neither as an arrival nor as a remembered failure.
TEST_F(IconCacheFixture, RemoteIconArrivesOnceAndIsStoredPrivately) {
    region = "GB";
    // GB's artwork is refused (a host that only ends in the domain); US's is served.
    sim.http.respond(lookupURL("com.remote.App", "GB"), 200, lookupBody("COM.REMOTE.APP", "https://evilcdn.test/gb.png"));
    scriptRemote("com.remote.App", "US", "https://is2.cdn.test/us.png", imageResponse(pictureBytes(512, { 0, 0.5, 1, 1 })));
    EXPECT_FALSE(cache->icon("com.remote.App", true));
    settle();
    EXPECT_EQ(lookupCountries(), (std::vector<std::string> { "GB", "US" }));
    EXPECT_EQ(generations, (std::vector<int> { 1 }));
    const auto icon = cache->icon("com.remote.App", true);
    ASSERT_TRUE(icon);
    // The 512 picture served above is reduced to 256 before it is held.
    EXPECT_EQ(icon->width(), 256);
    EXPECT_TRUE(cache->holds("raw|Light|com.remote.App"));
    const auto file = *cache->remoteIconFileURL("com.remote.App");
    // The file name is the hash of the lower-cased identifier, so both spellings lead to one file,
    // although the keys in memory keep their case.
    EXPECT_EQ(file, *cache->remoteIconFileURL("COM.remote.app"));
    char name[32];
    // The hash is padded to 16 hexadecimal digits; with ".png" and the terminator that makes 21
    // bytes, which fit the buffer of 32.
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(fnv1a64("com.remote.app")));
    EXPECT_EQ(file.filename(), name);
    EXPECT_EQ(file.parent_path(), home.path() / "home/.cache" / "Tarnwick" / "RemoteAppIcons")
        << "under the caches folder (" << file << ")";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask leaves just the permission bits. The file is readable and writable by its owner
    // alone, and the folder can be entered by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const auto& r : sim.http.requests())
        if (r.url.find("/lookup?") == std::string::npos) {
            // What remains after the lookups are artwork downloads, which get 12 seconds and 5
            // MiB.
            EXPECT_EQ(r.timeout, 12);
            EXPECT_EQ(r.maxBodyBytes, 5'242'880u);
        }
    EXPECT_FALSE(cache->lastRemoteFailure("com.remote.App"));
}

TEST_F(IconCacheFixture, ArtworkResponsesThatAreRefused) {
    // The type must begin with image/ in lower case, and parameters after it do no harm. A proper
    // type is not enough: the body has to decode as well.
    const std::tuple<const char*, HttpResponse, bool> cases[] = {
        { "an image", imageResponse(pictureBytes(4, { 1, 0, 0, 1 })), true },
        { "image with parameters", imageResponse(pictureBytes(4, { 1, 0, 0, 1 }), "image/png; q=1"), true },
        { "not an image type", imageResponse(pictureBytes(4, { 1, 0, 0, 1 }), "text/plain"), false },
        { "upper-case type", imageResponse(pictureBytes(4, { 1, 0, 0, 1 }), "Image/PNG"), false },
        { "no type", imageResponse(pictureBytes(4, { 1, 0, 0, 1 }), ""), false },
        { "not an image", imageResponse(bytesOf("<html>"), "image/png"), false },
    };
    int n = 0;
    for (const auto& [name, response, accepted] : cases) {
        // A fresh identifier per row keeps the waiting time after one failure from blocking the
        // next row's lookup.
        const std::string id = "com.case.App" + std::to_string(n++);
        scriptRemote(id, "US", "https://cdn.test/" + id + ".png", response);
        cache->icon(id, true);
        settle();
        EXPECT_EQ(cache->icon(id, true).has_value(), accepted) << name;
        EXPECT_EQ(cache->lastRemoteFailure(id).has_value(), !accepted) << name;
    }
    // Status other than 200.
    HttpResponse missing = imageResponse(pictureBytes(4, { 1, 0, 0, 1 }));
    // The body and type are those of an accepted row, so the status is the single reason for the
    // refusal.
    missing.statusCode = 404;
    scriptRemote("com.case.Gone", "US", "https://cdn.test/gone.png", missing);
    cache->icon("com.case.Gone", true);
    settle();
    EXPECT_TRUE(cache->lastRemoteFailure("com.case.Gone"));
}

TEST_F(IconCacheFixture, BodyLimitsAtTheirBoundaries) {
    // Pictures whose encodings are exactly the limit, and one byte more.
    const Bitmap picture = Bitmap::filled(8, 8, { 1, 0, 0, 1 });
    // The content is arbitrary filler that becomes a picture by being registered. Both sizes
    // decode to the same bitmap, so length alone separates them.
    const Bytes exact(AppIconCache::artworkBodyLimit, 7);
    const Bytes over(AppIconCache::artworkBodyLimit + 1, 7);
    sim.imageCodec.registerImage(exact, picture);
    sim.imageCodec.registerImage(over, picture);
    scriptRemote("com.size.Exact", "US", "https://cdn.test/exact.png", imageResponse(exact));
    scriptRemote("com.size.Over", "US", "https://cdn.test/over.png", imageResponse(over));
    // A lookup body one byte over its limit.
    std::string big = lookupBody("com.size.Lookup", "https://cdn.test/l.png");
    // Blanks before the last brace keep the JSON valid. A body of n bytes gets limit + 1 - n of
    // them, which brings it to one byte past the limit, so a refusal cannot be put down to bad
    // syntax.
    big.insert(big.size() - 1, std::string(AppIconCache::lookupBodyLimit + 1 - big.size(), ' '));
    ASSERT_EQ(big.size(), AppIconCache::lookupBodyLimit + 1);
    sim.http.respond(lookupURL("com.size.Lookup", "US"), 200, big);
    sim.http.respond("https://cdn.test/l.png", imageResponse(pictureBytes(4, { 1, 0, 0, 1 })));
    std::string fits = lookupBody("com.size.Fits", "https://cdn.test/l.png");
    // The same padding without the extra byte: a body of exactly the limit must still be read. It
    // names the same artwork as the oversized one, which shows that the picture itself was
    // acceptable.
    fits.insert(fits.size() - 1, std::string(AppIconCache::lookupBodyLimit - fits.size(), ' '));
    sim.http.respond(lookupURL("com.size.Fits", "US"), 200, fits);
    for (const char* id : { "com.size.Exact", "com.size.Over", "com.size.Lookup", "com.size.Fits" }) cache->icon(id, true);
    settle();
    EXPECT_TRUE(cache->icon("com.size.Exact", true));
    EXPECT_FALSE(cache->icon("com.size.Over", true));
    EXPECT_FALSE(cache->icon("com.size.Lookup", true));
    EXPECT_TRUE(cache->icon("com.size.Fits", true));
}

TEST_F(IconCacheFixture, PictureDeclaringHugeSizeIsRefused) {
    const Bytes huge = bytesOf("huge picture");
    sim.imageCodec.registerImage(huge, Bitmap::filled(4, 4, { 1, 0, 0, 1 }));
    // The codec would decode these bytes to a harmless 4 by 4, but their header declares 20000 by
    // 20000. The declared size must decide, and nothing may be written to disk.
    sim.imageCodec.registerHeaderOnly(huge, { 20000, 20000 });
    scriptRemote("com.huge.App", "US", "https://cdn.test/huge.png", imageResponse(huge));
    cache->icon("com.huge.App", true);
    settle();
    EXPECT_FALSE(cache->icon("com.huge.App", true));
    EXPECT_TRUE(cache->lastRemoteFailure("com.huge.App"));
    EXPECT_FALSE(fs::exists(*cache->remoteIconFileURL("com.huge.App")));
}

TEST_F(IconCacheFixture, RedirectsInsideAndOutsideTheRules) {
    const Bytes picture = pictureBytes(4, { 1, 0, 0, 1 });
    // Redirect targets are held to the same rules as first addresses: artwork must stay on https
    // and inside the domain, while a lookup may move to another host as long as it stays on https.
    const std::tuple<const char*, std::string, std::string, bool> cases[] = {
        // name, where the artwork URL redirects, where the lookup redirects ("" none), accepted
        { "to another CDN host", "https://is5.cdn.test/moved.png", "", true },
        { "to plain http", "http://is5.cdn.test/moved.png", "", false },
        { "off the CDN", "https://elsewhere.test/moved.png", "", false },
        { "lookup to https", "", "https://lookup2.test/lookup", true },
        { "lookup to http", "", "http://lookup2.test/lookup", false },
    };
    int n = 0;
    for (const auto& [name, artworkHop, lookupHop, accepted] : cases) {
        const std::string id = "com.hop.App" + std::to_string(n++);
        const std::string artwork = "https://cdn.test/" + id + ".png";
        if (!lookupHop.empty()) {
            // The target carries the identifier in its query, so each row's answer has an address
            // of its own.
            sim.http.redirect(lookupURL(id, "US"), lookupHop + "?" + id);
            sim.http.respond(lookupHop + "?" + id, 200, lookupBody(id, artwork));
        } else {
            sim.http.respond(lookupURL(id, "US"), 200, lookupBody(id, artwork));
        }
        if (!artworkHop.empty()) {
            sim.http.redirect(artwork, artworkHop);
            // The picture is served even where the redirect must be refused, so a missing icon is
            // due to the rule and not to a missing response.
            sim.http.respond(artworkHop, imageResponse(picture));
        } else {
            sim.http.respond(artwork, imageResponse(picture));
        }
        cache->icon(id, true);
        settle();
        EXPECT_EQ(cache->icon(id, true).has_value(), accepted) << name;
    }
}

TEST_F(IconCacheFixture, BackOffAndOneTaskForTwoSpellings) {
    // The last argument delays the answer by 5 virtual seconds. settle() does not move the clock,
    // so the lookup is still open when the second spelling asks.
    sim.http.respond(lookupURL("com.slow.App", "US"), 200, lookupBody("com.slow.app", "https://cdn.test/slow.png"), 5);
    // The type is right but the body does not decode, so the task ends as a failure after the
    // lookup has succeeded.
    sim.http.respond("https://cdn.test/slow.png", imageResponse(bytesOf("garbage")));
    cache->icon("com.slow.App", true);
    settle();
    cache->icon("COM.SLOW.APP", true);
    settle();
    EXPECT_TRUE(cache->isLookingUp("com.Slow.app"));
    EXPECT_EQ(lookupCountries().size(), 1u) << "one task for both spellings";
    loop.advance(5);
    settle();
    EXPECT_FALSE(cache->isLookingUp("com.slow.app"));
    ASSERT_TRUE(cache->lastRemoteFailure("com.slow.app"));
    EXPECT_EQ(generations, std::vector<int> {}) << "a failure publishes nothing";

    // Within 600 s nothing starts; after that the next request looks again.
    loop.advance(599);
    // Called directly instead of through icon(), so isLookingUp can be checked at once, with no
    // worker round in between.
    cache->requestRemoteIcon("com.slow.App");
    EXPECT_FALSE(cache->isLookingUp("com.slow.App"));
    // This makes it 600 seconds since the failure. The boundary itself already counts as elapsed,
    // so the next request starts a lookup.
    loop.advance(1);
    cache->requestRemoteIcon("com.slow.App");
    EXPECT_TRUE(cache->isLookingUp("com.slow.App"));
    loop.advance(5);
    settle();
    EXPECT_EQ(lookupCountries().size(), 2u);
}

TEST_F(IconCacheFixture, StaleAndFreshFilesAndAFileThatIsNoImage) {
    const Bytes png = pictureBytes(256, { 0, 1, 0, 1 });
    // Puts a file where the cache looks for a stored icon and moves its times back, so age can be
    // tested without waiting. The ASSERTs leave the lambda, not the test.
    auto writeAged = [&](const std::string& id, double ageSeconds, const Bytes& bytes) {
        const auto file = *cache->remoteIconFileURL(id);
        ASSERT_TRUE(Paths::ensurePrivateDirectory(file.parent_path()));
        ASSERT_TRUE(files::writeAtomically(file, bytes));
        const double when = Date::now().timeIntervalSince1970() - ageSeconds;
        timeval times[2] {};
        // Cutting to whole seconds can make a file slightly older than asked, never younger, so
        // one written at exactly the limit does count as stale.
        times[0].tv_sec = times[1].tv_sec = time_t(when);
        ASSERT_EQ(::utimes(file.c_str(), times), 0);
    };
    // The margin of 60 seconds keeps this file fresh even if the test runs slowly.
    writeAged("com.fresh.App", AppIconCache::remoteFreshSeconds - 60, png);
    writeAged("com.stale.App", AppIconCache::remoteFreshSeconds, png);
    // Brand new but undecodable: age does not help it, and it is treated like a missing file, so a
    // lookup starts.
    writeAged("com.broken.App", 0, bytesOf("not a picture"));
    for (const char* id : { "com.fresh.App", "com.stale.App", "com.broken.App" }) EXPECT_FALSE(cache->icon(id, true));
    settle();
    EXPECT_TRUE(cache->icon("com.fresh.App", true));
    EXPECT_TRUE(cache->icon("com.stale.App", true)) << "a stale file is still shown";
    EXPECT_FALSE(cache->icon("com.broken.App", true));
    std::vector<std::string> looked;
    // Cuts out what stands between "bundleId=", 9 characters, and the first &. This works because
    // bundleId is the first parameter and the encoded identifier holds no bare &.
    for (const auto& r : sim.http.requests()) looked.push_back(r.url.substr(r.url.find("bundleId=") + 9, r.url.find('&') - r.url.find("bundleId=") - 9));
    EXPECT_EQ(looked, (std::vector<std::string> { "com.stale.App", "com.broken.App" })) << "the fresh file starts nothing";
    EXPECT_EQ(generations, (std::vector<int> { 1, 2 })) << "one arrival per picture read from disk";

    // From memory now: the stale file is not read again, so nothing more starts.
    cache->icon("com.stale.App", true);
    settle();
    EXPECT_EQ(sim.http.requests().size(), 2u);
}

TEST_F(IconCacheFixture, NoLookupHostMakesNoRequest) {
    // Takes effect on the existing cache, which asks for the host through its closure. Without a
    // host no lookup address can be formed.
    host.clear();
    cache->icon("com.remote.App", true);
    settle();
    EXPECT_TRUE(sim.http.requests().empty());
    EXPECT_TRUE(cache->lastRemoteFailure("com.remote.App")) << "and counts as a failure, so it is not asked again at once";
}

}
}

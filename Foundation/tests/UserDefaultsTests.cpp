#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/FileSystem.hpp"
#include "Tests/Support/FileModes.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"

using tarnwick::test::modeOf;

namespace tarnwick {
namespace {

std::vector<std::filesystem::path> keptAside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().starts_with(file.filename().string() + ".unreadable-")) out.push_back(e.path());
    return out;
}

// One row per stored kind: what each read gives for it.
struct ReadRow {
    const char* stored;
    std::optional<PlistValue> value;
    std::optional<bool> storedBoolean;  // the platform's bridging of Booleans and numbers
    bool isNumberNotBoolean;
    bool boolean;
    std::int64_t integer;
    double real;  // NaN: expect NaN
    std::optional<std::string> string;
    std::optional<std::vector<std::string>> stringArray;
    bool isArray, isDictionary, isData;
};

TEST(UserDefaults, ReadsEachStoredKindByThePlatformRules) {
    VirtualRunLoop loop;
    using S = std::vector<std::string>;
    const double nan = std::nan("");
    const ReadRow rows[] = {
        // stored              value                       bridged  num    bool   integer  double  string          strings
        { "nothing",           std::nullopt,               {},      false, false, 0,      0,      {},              {}, false, false, false },
        { "true",              true,                       true,    false, true,  1,      1,      "1",             {}, false, false, false },
        { "false",             false,                      false,   false, false, 0,      0,      "0",             {}, false, false, false },
        { "integer 0",         0,                          false,   true,  false, 0,      0,      "0",             {}, false, false, false },
        { "integer 1",         1,                          true,    true,  true,  1,      1,      "1",             {}, false, false, false },
        { "integer 42",        42,                         {},      true,  true,  42,     42,     "42",            {}, false, false, false },
        { "integer -7",        -7,                         {},      true,  true,  -7,     -7,     "-7",            {}, false, false, false },
        { "unsigned 2^64-1",   PlistValue(UINT64_MAX),     {},      true,  true,  0,      1.8446744073709552e19, "18446744073709551615", {}, false, false, false },
        { "real 0.0",          0.0,                        false,   true,  false, 0,      0,      "0",             {}, false, false, false },
        { "real 1.0",          1.0,                        true,    true,  true,  1,      1,      "1",             {}, false, false, false },
        { "real 2.9",          2.9,                        {},      true,  true,  2,      2.9,    "2.9",           {}, false, false, false },
        { "real -2.9",         -2.9,                       {},      true,  true,  -2,     -2.9,   "-2.9",          {}, false, false, false },
        { "real 0.4",          0.4,                        {},      true,  true,  0,      0.4,    "0.4",           {}, false, false, false },
        { "real NaN",          nan,                        {},      true,  true,  0,      nan,    "nan",           {}, false, false, false },
        { "real infinity",     INFINITY,                   {},      true,  true,  0,      INFINITY, "inf",         {}, false, false, false },
        { "real 1e19",         1e19,                       {},      true,  true,  0,      1e19,   "1e+19",         {}, false, false, false },
        { "real -2^63",        -9223372036854775808.0,     {},      true,  true,  INT64_MIN, -9223372036854775808.0, "-9223372036854775808", {}, false, false, false },
        { "string YES",        "YES",                      {},      false, true,  0,      0,      "YES",           {}, false, false, false },
        { "string true",       "true",                     {},      false, true,  0,      0,      "true",          {}, false, false, false },
        { "string y",          "y",                        {},      false, true,  0,      0,      "y",             {}, false, false, false },
        { "string no",         "no",                       {},      false, false, 0,      0,      "no",            {}, false, false, false },
        { "string 0",          "0",                        {},      false, false, 0,      0,      "0",             {}, false, false, false },
        { "string spaces zeros 7", " \t 007x",             {},      false, true,  7,      7,      " \t 007x",      {}, false, false, false },
        { "string 0.5",        "0.5",                      {},      false, false, 0,      0.5,    "0.5",           {}, false, false, false },
        { "string -12.5e1xyz", "  -12.5e1xyz",             {},      false, false, -12,    -125,   "  -12.5e1xyz",  {}, false, false, false },
        { "string +3",         "+3",                       {},      false, false, 3,      3,      "+3",            {}, false, false, false },
        { "string of a huge integer", "99999999999999999999", {},   false, true,  INT64_MAX, 1e20, "99999999999999999999", {}, false, false, false },
        { "string inf",        "inf",                      {},      false, false, 0,      0,      "inf",           {}, false, false, false },
        { "empty string",      "",                         {},      false, false, 0,      0,      "",              {}, false, false, false },
        { "data",              Bytes { 1, 2 },             {},      false, false, 0,      0,      {},              {}, false, false, true },
        { "date",              Date::fromTimeIntervalSince1970(5), {}, false, false, 0,   0,      {},              {}, false, false, false },
        { "array of strings",  PlistValue::Array { "a", "b" }, {},  false, false, 0,      0,      {},              S { "a", "b" }, true, false, false },
        { "empty array",       PlistValue::Array {},       {},      false, false, 0,      0,      {},              S {}, true, false, false },
        { "mixed array",       PlistValue::Array { "a", 1 }, {},    false, false, 0,      0,      {},              {}, true, false, false },
        { "dictionary",        PlistValue::Dictionary { { "k", 1 } }, {}, false, false, 0, 0,     {},              {}, false, true, false },
    };
    auto store = UserDefaults::suite("tests.reads");
    for (const auto& row : rows) {
        const std::string key = "k";
        if (row.value) store->set(key, *row.value);
        else store->removeObject(key);
        SCOPED_TRACE(row.stored);
        const auto object = store->object(key);
        EXPECT_EQ(object.has_value(), row.value.has_value());
        if (object) {
            EXPECT_EQ(object->bridgedBoolean(), row.storedBoolean);
            EXPECT_EQ(object->isNumberNotBoolean(), row.isNumberNotBoolean);
        }
        EXPECT_EQ(store->boolForKey(key), row.boolean);
        EXPECT_EQ(store->integer(key), row.integer);
        if (std::isnan(row.real)) EXPECT_TRUE(std::isnan(store->doubleForKey(key)));
        else EXPECT_EQ(store->doubleForKey(key), row.real);
        EXPECT_EQ(store->string(key), row.string);
        EXPECT_EQ(store->stringArray(key), row.stringArray);
        EXPECT_EQ(store->array(key).has_value(), row.isArray);
        EXPECT_EQ(store->dictionary(key).has_value(), row.isDictionary);
        EXPECT_EQ(store->data(key).has_value(), row.isData);
    }
}

TEST(UserDefaults, SavesOnTheNextTurnAsAPrivateXmlPropertyList) {
    VirtualRunLoop loop;
    const auto file = Paths::userDefaults("tests.saving");
    {
        auto store = UserDefaults::suite("tests.saving");
        store->set("tarnwick.compactIslandExpandDelay.v1", 0.5);
        store->set("tarnwick.shortcutWidgetNames.v1", PlistValue::Array { "Morning" });
        store->set("tarnwick.clockShowsSeconds.v1", true);
        store->set("tarnwick.notifications.lastSeen.v1", Date::fromTimeIntervalSince1970(1798761600.123456));
        EXPECT_FALSE(std::filesystem::exists(file));
        loop.runUntilIdle();
        // Written off the main thread after the turn.
        ASSERT_TRUE(loop.runUntil([&] { return std::filesystem::exists(file); }, 10));
        ASSERT_TRUE(store->synchronize());
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(file.parent_path()), 0700u);
        auto bytes = files::readFile(file);
        ASSERT_TRUE(bytes);
        PropertyListFormat format {};
        auto saved = PropertyList::read(*bytes, &format);
        ASSERT_TRUE(saved);
        EXPECT_EQ(format, PropertyListFormat::xml);
        EXPECT_EQ(*saved, PlistValue(store->dictionaryRepresentation()));
        store->removeObject("tarnwick.clockShowsSeconds.v1");
    }  // the last owner going saves what is pending
    auto reopened = UserDefaults::suite("tests.saving");
    EXPECT_EQ(reopened->doubleForKey("tarnwick.compactIslandExpandDelay.v1"), 0.5);
    EXPECT_EQ(reopened->stringArray("tarnwick.shortcutWidgetNames.v1"), std::vector<std::string> { "Morning" });
    EXPECT_FALSE(reopened->object("tarnwick.clockShowsSeconds.v1"));
    EXPECT_EQ(*reopened->object("tarnwick.notifications.lastSeen.v1"),
              PlistValue(Date::fromTimeIntervalSince1970(1798761600.123456)));
}

TEST(UserDefaults, AWideFolderIsNarrowedWhenSaving) {
    VirtualRunLoop loop;
    const auto file = Paths::userDefaults("tests.folder");
    std::filesystem::create_directories(file.parent_path());
    chmod(file.parent_path().c_str(), 0755);
    auto store = UserDefaults::suite("tests.folder");
    store->set("a", 1);
    ASSERT_TRUE(store->synchronize());
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(UserDefaults, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    VirtualRunLoop loop;
    const std::pair<const char*, std::string> damaged[] = {
        { "not a property list", "garbage \x01\x02" },
        { "truncated XML", "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1</integer>" },
        { "root is not a dictionary", "<plist><array><true/></array></plist>" },
    };
    int n = 0;
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        const std::string suite = "tests.damaged" + std::to_string(n++);
        const auto file = Paths::userDefaults(suite);
        ASSERT_TRUE(files::writeAtomically(file, bytes));
        LogCapture log;
        auto store = UserDefaults::suite(suite);
        EXPECT_TRUE(log.contains("Could not read the defaults of suite " + suite));
        EXPECT_TRUE(store->dictionaryRepresentation().empty());
        const auto aside = keptAside(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(stringOf(*files::readFile(aside[0])), bytes);
        EXPECT_FALSE(std::filesystem::exists(file));

        store->set("fresh", true);
        ASSERT_TRUE(store->synchronize());
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(keptAside(file).size(), 1u);
    }
}

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsStoredAndAreNeverSaved) {
    VirtualRunLoop loop;
    auto store = UserDefaults::suite("tests.registered");
    store->registerDefaults({ { "tarnwick.showsRecentAppsDock.v1", true }, { "count", 3 } });
    EXPECT_TRUE(store->boolForKey("tarnwick.showsRecentAppsDock.v1"));
    EXPECT_EQ(store->integer("count"), 3);
    store->set("count", 9);
    EXPECT_EQ(store->integer("count"), 9);
    store->removeObject("count");
    EXPECT_EQ(store->integer("count"), 3);
    ASSERT_TRUE(store->synchronize());
    EXPECT_TRUE(store->dictionaryRepresentation().empty());
    auto saved = PropertyList::read(*files::readFile(store->path()));
    EXPECT_EQ(*saved, PlistValue(PlistValue::Dictionary {}));
}

TEST(UserDefaults, EveryChangeIsAnnouncedWithTheStoreAsObject) {
    VirtualRunLoop loop;
    auto store = UserDefaults::suite("tests.announce");
    auto other = UserDefaults::suite("tests.announce.other");
    int count = 0;
    Cancellable token = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, store.get(), [&](const Notification&) { ++count; });
    store->set("a", 1);
    store->set("a", 1);  // equal values announce too
    other->set("a", 1);
    store->removeObject("a");
    store->removeObject("a");  // nothing was there
    EXPECT_EQ(count, 3);
}

TEST(UserDefaults, OneStorePerSuiteAndTheStandardSuiteFollowsHome) {
    VirtualRunLoop loop;
    EXPECT_EQ(UserDefaults::suite("tests.same"), UserDefaults::suite("tests.same"));
    EXPECT_EQ(UserDefaults::standard().path(), Paths::userDefaults("com.tarnwick.Tarnwick"));
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
    for (const char* bad : { "", ".hidden", "a/b", "..", "../escape" }) EXPECT_EQ(UserDefaults::suite(bad), nullptr) << bad;
}

// The other process of the two-process tests: saves into the folder it is given, as told.
constexpr const char* kPeerConfig = "TARNWICK_DEFAULTS_PEER_CONFIG";

TEST(UserDefaultsPeer, DISABLED_SavesTheSharedSuite) {
    const char* config = std::getenv(kPeerConfig);
    if (!config) GTEST_SKIP();
    setenv("XDG_CONFIG_HOME", config, 1);
    VirtualRunLoop loop;
    auto store = UserDefaults::suite("tests.shared");
    store->set("peer", "written by the peer");
    store->set("both", "peer");
    store->removeObject("removed");
    for (int i = 0; i < 40; ++i) {
        store->set("peer." + std::to_string(i), i);
        loop.runUntilIdle();
    }
    ASSERT_TRUE(store->synchronize());
}

pid_t spawnPeer() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kPeerConfig) + "=" + Paths::configHome().string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=UserDefaultsPeer.*",
                disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = { self.data(), filter.data(), disabled.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(UserDefaults, TwoProcessesSavingOneSuiteKeepEachOthersKeys) {
    VirtualRunLoop loop;
    auto store = UserDefaults::suite("tests.shared");
    store->set("kept", 1);
    store->set("removed", 1);
    store->set("both", "ours, before");
    ASSERT_TRUE(store->synchronize());

    // Both save many times at once; the peer also removes a key we had read and changes one of ours.
    const pid_t peer = spawnPeer();
    for (int i = 0; i < 40; ++i) {
        store->set("ours." + std::to_string(i), i);
        loop.runUntilIdle();
    }
    ASSERT_EQ(waitFor(peer), 0);
    store->set("both", "ours, after");
    ASSERT_TRUE(store->synchronize());

    auto saved = PropertyList::read(*files::readFile(store->path()));
    ASSERT_TRUE(saved && saved->dictionary());
    const auto& disk = *saved->dictionary();
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(disk.contains("ours." + std::to_string(i))) << i;
        EXPECT_TRUE(disk.contains("peer." + std::to_string(i))) << i;
    }
    EXPECT_EQ(disk.at("peer"), PlistValue("written by the peer"));
    EXPECT_EQ(disk.at("kept"), PlistValue(1));
    EXPECT_EQ(disk.at("both"), PlistValue("ours, after"));
    EXPECT_FALSE(disk.contains("removed"));
    // And this process sees what the other wrote.
    EXPECT_EQ(store->string("peer"), "written by the peer");
    EXPECT_FALSE(store->object("removed"));
    EXPECT_EQ(PlistValue(store->dictionaryRepresentation()), *saved);
}

TEST(UserDefaults, TheChangesOfOneTurnMakeOneSaveOffTheMainThread) {
    VirtualRunLoop loop;
    auto store = UserDefaults::suite("tests.turns");
    for (int i = 0; i < 200; ++i) store->set("slider", i);
    EXPECT_FALSE(std::filesystem::exists(store->path()));  // nothing written within the turn
    loop.runUntilIdle();
    ASSERT_TRUE(store->synchronize());
    auto saved = PropertyList::read(*files::readFile(store->path()));
    ASSERT_TRUE(saved && saved->dictionary());
    EXPECT_EQ(saved->dictionary()->at("slider"), PlistValue(199));
}

// A save that ends while the main thread stores a value must not put the older value back in memory: a read
// right after the store gives what was stored. The saves run beside the stores until enough of them have ended.
TEST(UserDefaults, AValueStoredWhileASaveEndsIsReadBackAtOnce) {
    VirtualRunLoop loop;
    auto store = UserDefaults::suite("tests.racing");
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 };
    std::thread saver([&] {
        while (!done) {
            if (store->synchronize()) ++saves;
        }
    });
    int stale = 0;
    std::int64_t lastStale = -1;
    for (std::int64_t i = 0; saves < 1000 && i < 50'000'000; ++i) {
        store->set("scale", i);
        if (store->integer("scale") != i) {
            ++stale;
            lastStale = i;
        }
    }
    done = true;
    saver.join();
    EXPECT_EQ(stale, 0) << "a read after storing " << lastStale << " gave an older value";
}

}
}

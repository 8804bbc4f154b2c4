#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace volumeaudittests {
namespace {

using Kind = VolumeAudit::Kind;

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned mode(const std::filesystem::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

struct VolumeAuditTest : platform::test::SimFixture {
    double now = 100;
    UserDefaults& defaults = UserDefaults::standard();
    std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "Logs/Tarnwick";
    // 2026-12-17 10:20:30.456 UTC.
    Date date { 1797502830.456 };
    VolumeAudit audit { &defaults, folder, { [this] { return now; }, [this] { return date; } } };

    VolumeAuditTest() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~VolumeAuditTest() override {
        unsetenv("TZ");
        tzset();
    }
    std::string log() {
        audit.drain();
        return contents(audit.url());
    }
};

TEST_F(VolumeAuditTest, AnEntryIsTimeUptimePaddedKindAndDetail) {
    EXPECT_EQ(audit.makeEntry(Kind::write, "volume 0.5 → 0.5625  status 0", 12.3456),
              "10:20:30.456       12.346  write          volume 0.5 → 0.5625  status 0");
    EXPECT_EQ(audit.makeEntry(Kind::deviceSwitch, "x", 1234567.0), "10:20:30.456  1234567.000  device-switch  x");
    audit.markLaunch();
    ASSERT_EQ(audit.entries().size(), 1u);
    EXPECT_EQ(audit.entries()[0], "10:20:30.456      100.000  device         --- island launched ---");
}

TEST_F(VolumeAuditTest, TheRingKeepsTheLatest240Entries) {
    for (int i = 0; i < 241; ++i) audit.record(Kind::device, std::to_string(i));
    const auto entries = audit.entries();
    ASSERT_EQ(entries.size(), 240u);
    EXPECT_TRUE(entries.front().ends_with("  1"));
    EXPECT_TRUE(entries.back().ends_with("  240"));
}

TEST(VolumeAnomalyDetector, AVolumeDropIsFlaggedOnlyWithoutAKeyAndOncePer30Seconds) {
    struct Step {
        double at;
        float level;
        bool flagged;
    };
    const struct {
        const char* name;
        double keyAt;
        std::vector<Step> steps;
    } cases[] = {
        { "a drop within 2 s", 8.5, { { 10, 0.8f, false }, { 11, 0.5f, true }, { 20, 0.8f, false }, { 20.5, 0.3f, false } } },
        { "the high level has left the window", 8.5, { { 10, 0.8f, false }, { 12.01, 0.5f, false } } },
        { "a key shortly before", 10, { { 10, 0.8f, false }, { 11, 0.5f, false } } },
        { "less than a quarter", 0, { { 10, 0.8f, false }, { 11, 0.56f, false } } },
        { "again after 30 s", 0, { { 10, 0.8f, false }, { 11, 0.5f, true }, { 41.5, 0.8f, false }, { 42, 0.2f, true } } },
    };
    for (const auto& c : cases) {
        VolumeAnomalyDetector d;
        d.lastKeyEventAt = c.keyAt;
        for (const auto& s : c.steps) EXPECT_EQ(d.observeVolume(s.level, s.at).has_value(), s.flagged) << c.name << " at " << s.at;
    }
    VolumeAnomalyDetector d;
    d.observeVolume(0.8f, 10);
    EXPECT_EQ(d.observeVolume(0.31f, 11), "volume fell from 80% to 31% within 2s with no aux key in that window");
}

TEST(VolumeAnomalyDetector, AMuteIsFlaggedOnlyWithoutAKeyOrAnIslandControl) {
    const struct {
        double keyAt, intentAt, flagAt;
        bool muted, flagged;
    } cases[] = {
        { 40, 49, 0, true, false },   // a glance widget or tile action a second before
        { 49, 40, 0, true, false },   // a key a second before
        { 40, 47.9, 0, true, true },
        { 40, 40, 25, true, false },  // flagged 25 s before
        { 40, 40, 0, false, false },  // an unmute never
    };
    for (const auto& c : cases) {
        VolumeAnomalyDetector d;
        d.lastKeyEventAt = c.keyAt;
        d.lastIntentAt = c.intentAt;
        d.lastFlagAt = c.flagAt;
        const auto message = d.observeMute(c.muted, 50);
        EXPECT_EQ(message.has_value(), c.flagged) << c.keyAt << " " << c.intentAt << " " << c.flagAt;
        if (message) {
            EXPECT_EQ(*message, "muted with no key and no island control in the preceding 2s");
        }
    }
}

TEST_F(VolumeAuditTest, AnAnomalyAppendsABlockWithTheHistoryAndTheContext) {
    sim.workspace.launch(platform::sim::AppSpec::named("Music", "com.example.music"), true);
    audit.note(Kind::glanceWidget, "drag");
    audit.record(Kind::device, "reports volume 0.8  (cache 0.5)");
    audit.volumeObserved(0.8f);
    now += 1;
    audit.volumeObserved(0.5f);
    const std::string file = log();
    const std::string bar = "\n" + std::string(64, '=') + "\n";
    EXPECT_TRUE(file.starts_with(bar + "10:20:30.456  ANOMALY: volume fell from 80% to 50% within 2s with no aux key in that window\nidle — key "))
        << file;
    EXPECT_NE(file.find("  | front com.example.music" + bar + audit.entries()[0] + "\n" + audit.entries()[1] + bar), std::string::npos) << file;
    EXPECT_TRUE(file.ends_with(bar));
    EXPECT_EQ(mode(audit.url()), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
}

TEST_F(VolumeAuditTest, AKeyEventFromTheTapThreadExplainsTheNextDrop) {
    audit.volumeObserved(0.8f);
    std::thread tap([&] { audit.note(Kind::keyEvent, "code 1 state down repeat false held []"); });
    tap.join();
    now += 1;
    audit.volumeObserved(0.4f);
    EXPECT_EQ(audit.detector().lastKeyEventAt, 100);
    EXPECT_FALSE(std::filesystem::exists(audit.url()));
}

TEST_F(VolumeAuditTest, ADeviceSwitchStartsAFreshLevelWindow) {
    audit.volumeObserved(0.9f);
    audit.note(Kind::deviceSwitch, "Headphones  volume 0.9 → 0.2  mute false → false");
    audit.volumeObserved(0.2f);
    audit.drain();
    EXPECT_FALSE(std::filesystem::exists(audit.url()));
}

TEST_F(VolumeAuditTest, TheLogMovesAsideOnceItIsOverAMillionBytes) {
    for (const std::uintmax_t size : { VolumeAudit::rotationSize, VolumeAudit::rotationSize + 1 }) {
        std::filesystem::remove(folder / VolumeAudit::previousFileName);
        std::ofstream(audit.url(), std::ios::trunc) << std::string(size, 'x');
        std::ofstream(folder / VolumeAudit::previousFileName) << "older";
        audit.dumpAnomaly("test");
        const std::string file = log();
        if (size == VolumeAudit::rotationSize) {
            EXPECT_GT(file.size(), size) << "appended in place";
            EXPECT_EQ(contents(folder / VolumeAudit::previousFileName), "older");
        } else {
            EXPECT_EQ(std::filesystem::file_size(folder / VolumeAudit::previousFileName), size);
            EXPECT_TRUE(file.starts_with("\n====")) << "a new log";
        }
    }
}

TEST_F(VolumeAuditTest, SwitchedOffItRecordsDetectsAndWritesNothing) {
    defaults.set(VolumeAudit::enabledKey, false);
    EXPECT_FALSE(audit.isEnabled());
    audit.markLaunch();
    audit.note(Kind::auxKey, "mute key");
    audit.record(Kind::write, "volume 0.5 → 0.0  status 0");
    audit.volumeObserved(0.9f);
    audit.volumeObserved(0.1f);
    audit.muteObserved(true);
    audit.dumpAnomaly("forced");
    EXPECT_TRUE(audit.entries().empty());
    EXPECT_TRUE(audit.detector().levels.empty());
    EXPECT_EQ(audit.detector().lastIntentAt, std::numeric_limits<double>::lowest());
    audit.drain();
    EXPECT_FALSE(std::filesystem::exists(audit.url()));
    defaults.set(VolumeAudit::enabledKey, true);
    EXPECT_TRUE(audit.isEnabled());
}

}
}  // namespace volumeaudittests
}

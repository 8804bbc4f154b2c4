/*
 * Checks the parsers for systemd unit names, cgroup files, environment blocks and stat lines on
 * literal text, then lets ProcessTable read the running test process and compares the result with
 * what system calls report. That last part needs a real /proc.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Platform/Desktop/ProcessTable.hpp"

namespace tarnwick::platform::desktop {

using namespace std::string_literals;

TEST(ProcessTable, ApplicationUnitNamesGiveTheLauncherAndTheApplication) {
    struct Case {
        std::string unit;
        std::optional<std::pair<std::string, std::string>> launcherAndId;
    };
    using P = std::pair<std::string, std::string>;
    // A scope drops the part after its last dash: app-firefox-3.scope gives firefox, while
    // app-noRandom.scope has nothing to drop and is refused. A service may do without that part or
    // carry it after an @. Dashes inside the id survive, escaped or bare.
    const Case cases[] = {
        { "app-gnome-org.gnome.Terminal-12345.scope", P { "gnome", "org.gnome.Terminal" } },
        { "app-org.kde.konsole-7f3a.scope", P { "", "org.kde.konsole" } },
        { "app-flatpak-org.example.Editor-4242.scope", P { "flatpak", "org.example.Editor" } },
        { "app-gnome-google\\x2dchrome-99.scope", P { "gnome", "google-chrome" } },
        { "app-gnome-google-chrome-99.scope", P { "gnome", "google-chrome" } },
        { "app-firefox-3.scope", P { "", "firefox" } },
        { "app-kde-org.kde.dolphin@a1b2c3.service", P { "kde", "org.kde.dolphin" } },
        { "app-org.example.Editor.service", P { "", "org.example.Editor" } },
        { "app-noRandom.scope", std::nullopt },
        { "app-.scope", std::nullopt },
        { "app.slice", std::nullopt },
        { "app-org.gnome.Terminal.slice", std::nullopt },
        { "session-2.scope", std::nullopt },
        { "user@1000.service", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto unit = parseAppUnitName(c.unit);
        ASSERT_EQ(bool(unit), bool(c.launcherAndId)) << c.unit;
        if (!unit) continue;
        EXPECT_EQ(P(unit->launcher, unit->applicationId), *c.launcherAndId) << c.unit;
        EXPECT_EQ(unit->unit, c.unit);
    }
}

TEST(ProcessTable, TheInnermostApplicationUnitOfACgroupFileCounts) {
    EXPECT_EQ(parseAppUnit("0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                           "app-gnome-org.example.Editor-5.scope\n")
                  ->applicationId,
              "org.example.Editor");
    // A service's own sub-cgroup sits below its unit.
    EXPECT_EQ(parseAppUnit("0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.example.Daemon.service/worker\n")
                  ->applicationId,
              "org.example.Daemon");
    // Only the name=systemd line holds an application unit here; the pids line ends at a slice and
    // the 0:: line at the root.
    EXPECT_EQ(parseAppUnit("12:pids:/user.slice\n1:name=systemd:/user.slice/app-org.example.Old-1.scope\n0::/\n")->applicationId,
              "org.example.Old");
    EXPECT_FALSE(parseAppUnit("0::/user.slice/user-1000.slice/session-2.scope\n"));
    EXPECT_FALSE(parseAppUnit("0::/\n"));
    EXPECT_FALSE(parseAppUnit("garbage"));
}

TEST(ProcessTable, EnvironEntriesSplitAtTheFirstEquals) {
    // The s suffix keeps the embedded NULs; as a plain C string the input would end after HOME.
    // Entries without a name or without an equals sign are dropped, but an empty value is kept.
    const auto vars = parseEnviron("HOME=/home/me\0GIO_LAUNCHED_DESKTOP_FILE=/a=b.desktop\0=nameless\0NOVALUE\0EMPTY=\0"s);
    EXPECT_EQ(vars, (std::map<std::string, std::string> {
                        { "EMPTY", "" }, { "GIO_LAUNCHED_DESKTOP_FILE", "/a=b.desktop" }, { "HOME", "/home/me" } }));
    EXPECT_TRUE(parseEnviron("").empty());
}

TEST(ProcessTable, StatFieldsSurviveACommandWithSpacesAndParentheses) {
    // What follows the parent id. Its 18th number, 123456, is field 22 of the whole line, the
    // start time in ticks.
    const std::string tail = " 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 123456 1000 200 ";
    const auto plain = parseProcessStat("4242 (sleep) S 17" + tail);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (ProcessStat { "sleep", 'S', 17, 123456 }));
    // The command runs to the last closing parenthesis; stopping at the first would cut the name
    // and shift the fields after it.
    const auto odd = parseProcessStat("4242 (Web Content (x)) Z 9" + tail);
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, (ProcessStat { "Web Content (x)", 'Z', 9, 123456 }));
    EXPECT_FALSE(parseProcessStat("4242 (short) S 1 2 3"));
    EXPECT_FALSE(parseProcessStat("no parentheses at all"));
}

TEST(ProcessTable, ReadsThisProcess) {
    const ProcessTable table;
    const auto ids = table.identifiers();
    EXPECT_NE(std::find(ids.begin(), ids.end(), getpid()), ids.end());
    const auto self = table.read(getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->uid, geteuid());
    EXPECT_EQ(self->stat.ppid, getppid());
    EXPECT_EQ(table.executable(getpid()), std::filesystem::read_symlink("/proc/self/exe"));
    const auto started = table.startDate(self->stat.startTicks);
    ASSERT_TRUE(started);
    // Loose bounds: a second of slack because time() drops fractions, and a day back, which
    // assumes the test process is younger than that.
    EXPECT_LE(*started, double(time(nullptr)) + 1);
    EXPECT_GT(*started, double(time(nullptr)) - 24 * 3600);
    EXPECT_FALSE(table.read(-5));
}

}

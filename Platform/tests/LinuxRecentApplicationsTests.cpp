/*
 * Checks how a desktop's list of recently used files becomes a last-use date for each program, and
 * how those dates are matched to installed applications. One list text feeds the tests: it is read
 * directly, padded past the size limit, and queried through the run loop. Each test that needs
 * files writes them under its own temporary home. Queries answer through a callback, so those
 * tests run the loop until the callback has stored a value.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxRecentApplications.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

// An output stream does not create directories, so the parents come first. The temporary stream
// closes at the end of its statement, and the file is complete when this returns.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

double seconds(const Date& d) { return d.timeIntervalSince1970(); }

// Two files opened by an editor (its later use wins), one by a viewer, one by a program nothing installs,
// with the quoting, entities, comments and a '>' inside a value that real lists carry.
const char* recentList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
  <!-- <bookmark:application name="ghost" exec="'ghost'" modified="2030-01-01T00:00:00Z"/> -->
  <bookmark href="file:///home/u/a%3Eb.txt" added="2026-01-01T00:00:00Z" modified="2026-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org">
      <bookmark:applications>
        <bookmark:application name="Editor" exec="&apos;/usr/bin/editor %u&apos;" modified="2026-03-01T10:00:00Z" count="1"/>
        <bookmark:application name="Viewer" exec="&apos;viewer --title=&quot;a&gt;b&quot; %u&apos;" modified="2026-02-01T10:00:00.250000Z" count="2"/>
      </bookmark:applications>
    </metadata></info>
  </bookmark>
  <bookmark href="file:///home/u/b.txt" added="2026-01-01T00:00:00Z" modified="2026-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><bookmark:applications>
      <bookmark:application name="Editor" exec="'editor %u'" modified="2026-04-01T09:30:00+01:00" count="1"/>
      <bookmark:application name="Stray" exec="'stray %u'" modified="2026-05-01T00:00:00Z" count="1"/>
      <bookmark:application name="Undated" exec="'undated %u'" modified="yesterday" count="1"/>
    </bookmark:applications></metadata></info>
  </bookmark>
</xbel>
)";

TEST(LinuxRecentApplications, ReadsTheLatestUseOfEachProgram) {
    test::TemporaryHome home;
    const auto file = home.path() / "recently-used.xbel";
    writeText(file, recentList);
    const auto uses = LinuxRecentApplications::readLastUses(file);
    ASSERT_TRUE(uses);
    // The keys come from the exec values and not from the name attributes, so the two Editor
    // records share the key "editor".
    EXPECT_EQ(uses->size(), 3u) << "editor, viewer and stray; the commented and the undated are not uses";
    EXPECT_DOUBLE_EQ(seconds(uses->at("editor")), 1775032200) << "2026-04-01T08:30:00Z, the later of its two";
    // 10:00 UTC on 1 February with its quarter second kept. The program is still found although
    // its exec value carries a quoted option.
    EXPECT_DOUBLE_EQ(seconds(uses->at("viewer")), 1769940000.25);
    EXPECT_TRUE(uses->contains("stray"));

    // A missing file gives no value at all, which differs from a list without uses.
    EXPECT_FALSE(LinuxRecentApplications::readLastUses(home.path() / "missing.xbel"));
    EXPECT_FALSE(LinuxRecentApplications::readLastUses(file, fs::file_size(file) - 1)) << "a file past the limit is refused";
}

TEST(LinuxRecentApplications, AFilePastSixteenMebibytesIsRefused) {
    test::TemporaryHome home;
    const auto file = home.path() / "recently-used.xbel";
    std::string text = recentList;
    // The last 8 characters are the closing tag and its newline. Padding before them keeps the
    // document well formed, so the size alone can cause the refusal.
    text.insert(text.size() - 8, std::string(LinuxRecentApplications::fileLimit, ' '));
    writeText(file, text);
    EXPECT_FALSE(LinuxRecentApplications::readLastUses(file));
}

TEST(LinuxRecentApplications, ProgramsOfExecValues) {
    // Outer quotes, directories and arguments fall away, while a quoted path may hold a space:
    // "/opt/My App/run" gives run, not My.
    const std::pair<const char*, const char*> cases[] = {
        { "'gedit %u'", "gedit" },         { "'/usr/bin/gedit --new %u'", "gedit" },
        { "\"firefox\" %u", "firefox" },   { "'\"/opt/My App/run\" %f'", "run" },
        { "plain", "plain" },              { "", "" },
    };
    for (const auto& [exec, program] : cases) EXPECT_EQ(LinuxRecentApplications::programOf(exec), program) << exec;
}

TEST(LinuxRecentApplications, TheQueryMatchesProgramsToInstalledEntriesNewestFirst) {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    const auto file = home.path() / "recently-used.xbel";
    writeText(file, recentList);
    const auto editor = home.path() / "apps/org.example.Editor.desktop";
    const auto viewer = home.path() / "apps/org.example.Viewer.desktop";
    // Spaces around the equals sign are allowed and the value is kept as written. The Hidden line
    // belongs to an action's group and must not reach the entry.
    writeText(editor, "[Desktop Entry]\nName=Editor\nExec=editor %U\nNoDisplay = YES\n[Desktop Action new]\nHidden=true\n");
    writeText(viewer, "[Desktop Entry]\nName=Viewer\nExec=viewer\nHidden=0\n");
    // The viewer is listed before the editor, so the expected order can come only from the dates,
    // April before February. Stray has no installed entry and Unused has no recorded use, which
    // leaves two results.
    LinuxRecentApplications source(loop, file, [&] {
        return std::vector<LinuxRecentApplications::Installed> {
            { "org.example.Viewer", viewer, "viewer" },
            { "org.example.Editor", editor, "editor" },
            { "org.example.Unused", home.path() / "apps/unused.desktop", "unused" },
        };
    });
    // The outer optional says whether the callback ran, the inner one whether the query succeeded.
    std::optional<std::optional<std::vector<RecentApplicationUse>>> answer;
    auto query = source.start([&](auto results) { answer = std::move(results); });
    ASSERT_TRUE(query);
    ASSERT_TRUE(loop.runUntil([&] { return answer.has_value(); }, 20));
    ASSERT_TRUE(*answer);
    const auto& results = **answer;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].entry->identifier, "org.example.Editor");
    EXPECT_EQ(results[0].entry->noDisplay, "YES");
    EXPECT_EQ(results[0].entry->hidden, std::nullopt) << "only the Desktop Entry group counts";
    EXPECT_EQ(results[0].path, editor);
    EXPECT_EQ(results[1].entry->identifier, "org.example.Viewer");
    EXPECT_EQ(results[1].entry->hidden, "0");

    // Without the file the query fails, and a stopped query never answers.
    LinuxRecentApplications missing(loop, home.path() / "none.xbel", [] { return std::vector<LinuxRecentApplications::Installed> {}; });
    // Without the reset the next wait would end at once on the previous answer.
    answer.reset();
    auto failed = missing.start([&](auto results) { answer = std::move(results); });
    ASSERT_TRUE(loop.runUntil([&] { return answer.has_value(); }, 20));
    EXPECT_FALSE(*answer);
    bool called = false;
    auto stopped = source.start([&](auto) { called = true; });
    stopped->stop();
    answer.reset();
    // A later query on the same source must still answer, and by then the stopped one has had its
    // chance to call back.
    auto after = source.start([&](auto results) { answer = std::move(results); });
    ASSERT_TRUE(loop.runUntil([&] { return answer.has_value(); }, 20));
    // Runs whatever is still queued, so a late call from the stopped query would be seen.
    loop.runUntilIdle();
    EXPECT_FALSE(called);
}

}
}

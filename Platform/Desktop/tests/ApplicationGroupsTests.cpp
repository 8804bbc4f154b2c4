#include <gtest/gtest.h>

#include "Platform/Desktop/ApplicationGroups.hpp"

namespace tarnwick::platform::desktop {

namespace {

constexpr pid_t kSelf = 100;

// A made-up process table: each row a process with the clues it carries.
struct Row {
    pid_t pid;
    pid_t ppid;
    std::string launchedFile {};
    std::optional<pid_t> launchedPid {};
    std::string unit {};
    char state { 'S' };
};

class ApplicationGroupsTest : public ::testing::Test {
protected:
    ApplicationGroupsTest() {
        for (const char* id : { "org.example.Terminal", "org.example.Editor", "org.example.Browser", "com.tarnwick.Tarnwick" }) {
            DesktopEntry e;
            e.id = id;
            e.name = id;
            e.path = std::string("/apps/") + id + ".desktop";
            entries.push_back(e);
        }
        clues.self = kSelf;
        clues.entryWithId = [this](const std::string& id) { return entry(id); };
        clues.entryAtFile = [this](const std::string& file) -> const DesktopEntry* {
            for (const auto& e : entries)
                if (e.path == file) return &e;
            return nullptr;
        };
    }

    const DesktopEntry* entry(const std::string& id) const {
        for (const auto& e : entries)
            if (e.id == id) return &e;
        return nullptr;
    }
    static std::string file(const std::string& id) { return "/apps/" + id + ".desktop"; }

    // "id main [members]" for each instance, in launch order (start ticks follow the identifiers).
    std::vector<std::string> group(const std::vector<Row>& rows) {
        std::vector<ProcessInfo> infos;
        for (const auto& r : rows) {
            ProcessInfo p;
            p.pid = r.pid;
            p.stat = { "p", r.state, r.ppid, std::uint64_t(r.pid) };
            if (!r.launchedFile.empty()) p.launchedDesktopFile = r.launchedFile;
            p.launchedDesktopFilePid = r.launchedPid;
            if (!r.unit.empty()) p.unit = parseAppUnitName(r.unit);
            infos.push_back(p);
        }
        std::vector<const ProcessInfo*> pointers;
        for (const auto& p : infos) pointers.push_back(&p);
        std::vector<std::string> out;
        for (const auto& g : groupApplications(pointers, clues)) {
            std::string s = g.entry->id + " " + std::to_string(g.main) + " [";
            for (pid_t m : g.members) s += (s.back() == '[' ? "" : " ") + std::to_string(m);
            out.push_back(s + "]");
        }
        return out;
    }

    std::vector<DesktopEntry> entries;
    ApplicationClues clues;
};

using V = std::vector<std::string>;

}

TEST_F(ApplicationGroupsTest, TheLauncherVariablesNameTheMainProcessAndItsChildrenFollow) {
    const auto editor = file("org.example.Editor");
    EXPECT_EQ(group({
                  { 200, 1, editor, 200 },
                  { 201, 200, editor, 200 },
                  { 202, 201 },
                  // A child that left its parent still carries the launch it came from.
                  { 203, 1, editor, 200 },
              }),
              (V { "org.example.Editor 200 [200 201 202 203]" }));
    // Two launches of one entry are two instances.
    EXPECT_EQ(group({ { 200, 1, editor, 200 }, { 300, 1, editor, 300 }, { 301, 300, editor, 300 } }),
              (V { "org.example.Editor 200 [200]", "org.example.Editor 300 [300 301]" }));
    // A launch whose launcher process is gone: its earliest remaining process leads.
    EXPECT_EQ(group({ { 205, 1, editor, 150 }, { 206, 205, editor, 150 } }), (V { "org.example.Editor 205 [205 206]" }));
    // An entry that is not there names nothing.
    EXPECT_TRUE(group({ { 200, 1, file("org.example.Gone"), 200 } }).empty());
}

TEST_F(ApplicationGroupsTest, AUnitHoldsOneInstanceAndAWindowOrALaunchInsideItNamesAnother) {
    const std::string terminal = "app-gnome-org.example.Terminal-4.scope";
    clues.entryOfWindowOwner[304] = entry("org.example.Browser");
    EXPECT_EQ(group({
                  { 300, 1, "", {}, terminal },
                  { 301, 300, "", {}, terminal },  // a shell in the terminal
                  { 302, 301, "", {}, terminal },  // what the user runs in it
                  { 304, 301, "", {}, terminal },  // a program with a window of its own
                  { 305, 304, "", {}, terminal },  // the windowless helper of that program
              }),
              (V { "org.example.Terminal 300 [300 301 302]", "org.example.Browser 304 [304 305]" }));
    // A launcher that is an application itself keeps nothing it starts in a unit of its own.
    clues.entryOfWindowOwner.clear();
    clues.entryOfWindowOwner[700] = entry("org.example.Terminal");
    EXPECT_EQ(group({ { 700, 1 }, { 701, 700, "", {}, "app-org.example.Editor-8.scope" } }),
              (V { "org.example.Terminal 700 [700]", "org.example.Editor 701 [701]" }));
    // Two units of one application are two instances; a unit without an entry is none.
    EXPECT_EQ(group({ { 400, 1, "", {}, "app-org.example.Editor-1.scope" },
                      { 500, 1, "", {}, "app-org.example.Editor-2.scope" },
                      { 600, 1, "", {}, "app-gnome-org.example.Unknown-3.scope" } }),
              (V { "org.example.Editor 400 [400]", "org.example.Editor 500 [500]" }));
}

TEST_F(ApplicationGroupsTest, ThisProcessAndWhatItStartsBelongToNoApplication) {
    const std::string ours = "app-gnome-com.tarnwick.Tarnwick-9.scope";
    clues.selfUnit = parseAppUnitName(ours);
    EXPECT_TRUE(group({
                        { kSelf, 1, file("com.tarnwick.Tarnwick"), kSelf, ours },
                        { 101, kSelf, file("com.tarnwick.Tarnwick"), kSelf, ours },  // a helper tool
                        { 102, 101, "", {}, ours },
                    })
                    .empty());
    // What we launch from an entry is that application's own.
    EXPECT_EQ(group({ { 103, kSelf, file("org.example.Editor"), 103, ours } }), (V { "org.example.Editor 103 [103]" }));
}

TEST_F(ApplicationGroupsTest, ZombiesAndProcessesWithoutCluesAreLeftOut) {
    const auto editor = file("org.example.Editor");
    EXPECT_EQ(group({ { 200, 1, editor, 200, "", 'Z' }, { 201, 1 }, { 202, 201 } }), V {});
    // A parent cycle from a table read mid-change still ends.
    EXPECT_EQ(group({ { 300, 301, editor, 300 }, { 301, 300, editor, 300 } }), (V { "org.example.Editor 300 [300 301]" }));
}

}

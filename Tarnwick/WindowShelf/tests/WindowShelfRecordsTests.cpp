// The window records' pure rules: display titles, identity, the same-window test, matching an action's
// window again, merging a fresh reading, and finding each window's capturable screen window.
#include <gtest/gtest.h>

#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"

namespace tarnwick {
namespace {

WindowShelfItem recordItem(std::string id, std::string title, Rect frame, std::optional<std::uint32_t> number = std::nullopt,
                           std::string app = "com.example.notes", std::int32_t pid = 10) {
    WindowShelfItem w;
    w.id = std::move(id);
    w.bundleIdentifier = std::move(app);
    w.applicationName = "Notes";
    w.processIdentifier = pid;
    w.launchDate = Date { 1700000000.5 };
    w.accessibilityTitle = title;
    w.title = title.empty() ? "Window 1" : title;
    w.frame = frame;
    w.windowID = number;
    return w;
}

const Rect frameA { 100, 100, 800, 600 };

TEST(WindowShelfRecords, DisplayTitlesComeFromTheTitleTheDocumentOrTheNumber) {
    const struct {
        const char* title;
        const char* document;
        int number;
        const char* expected;
    } cases[] = {
        { "Report", "file:///Users/a/Other.txt", 1, "Report" },
        { "", "file:///Users/a/Budget%202027.numbers", 1, "Budget 2027" },
        { "", "https://example.com/docs/readme.md", 1, "readme" },
        { "", "/home/a/notes.tar.gz", 1, "notes.tar" },
        { "", "/home/a/.bashrc", 1, ".bashrc" },
        { "", "plain name.txt", 1, "plain name" },
        { "", "", 3, "Window 3" },
        { "", "https://example.com/", 2, "example" },
        { "", "/", 2, "Window 2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(windowShelfDisplayTitle(c.title, c.document, c.number), c.expected);
    }
    EXPECT_TRUE(windowShelfTitleIsNumbered("", std::nullopt));
    EXPECT_FALSE(windowShelfTitleIsNumbered("", "/home/a/notes.txt"));
}

TEST(WindowShelfRecords, IdentityTextsCarryTheNumberOrThePositionAndTheRoundedFrame) {
    EXPECT_EQ(windowShelfIdentity("b", 7, Date { 1700000000 }, 42u, 3, frameA), "b|7|1700000000.0|window|42");
    EXPECT_EQ(windowShelfIdentity("b", 7, Date { 1700000000.25 }, std::nullopt, 3, Rect { 10.5, -2.5, 99.4, 80.6 }),
              "b|7|1700000000.25|3|11|-3|99|81");
    EXPECT_EQ(windowShelfIdentity("b", 7, std::nullopt, std::nullopt, 0, frameA), "b|7|unknown|0|100|100|800|600");
}

TEST(WindowShelfRecords, TheSameWindowTestAndItsFourPointTolerance) {
    const auto a = recordItem("a", "Doc", frameA);
    auto within = recordItem("b", "Doc", Rect { 104, 96, 804, 596 });
    auto beyond = recordItem("c", "Doc", Rect { 104.01, 100, 800, 600 });
    EXPECT_TRUE(windowShelfSameWindow(a, within));
    EXPECT_FALSE(windowShelfSameWindow(a, beyond));
    auto numbered = recordItem("d", "Doc", frameA, 5u);
    EXPECT_FALSE(windowShelfSameWindow(a, numbered)) << "one numbered, one not";
    auto otherNumber = recordItem("e", "Other", Rect { 0, 0, 200, 200 }, 5u);
    EXPECT_TRUE(windowShelfSameWindow(numbered, otherNumber)) << "numbers decide alone";
    auto relaunched = within;
    relaunched.launchDate = Date { 1700000100 };
    EXPECT_FALSE(windowShelfSameWindow(a, relaunched));
    auto noDate = a;
    noDate.launchDate = std::nullopt;
    EXPECT_FALSE(windowShelfSameWindow(a, noDate));
    auto documented = within;
    documented.document = "/tmp/x";
    EXPECT_FALSE(windowShelfSameWindow(a, documented));
    auto composed = recordItem("f", "Caf\u00e9", frameA), decomposed = recordItem("g", "Cafe\u0301", frameA);
    EXPECT_TRUE(windowShelfSameWindow(composed, decomposed)) << "canonically equivalent titles";
}

TEST(WindowShelfRecords, MatchIndexWithAndWithoutTheFrameFlag) {
    const auto target = recordItem("t", "Doc", frameA);
    const auto moved = recordItem("m", "Doc", Rect { 300, 100, 800, 600 });
    const auto numbered = recordItem("n", "Doc", Rect { 102, 100, 800, 600 }, 9u);
    const auto otherApp = recordItem("o", "Doc", frameA, std::nullopt, "com.example.mail");
    using D = WindowShelfAXDriver;
    EXPECT_EQ(D::matchIndex(target, { otherApp, moved }, false), std::optional<std::size_t>(1)) << "a unique title alone";
    EXPECT_EQ(D::matchIndex(target, { otherApp, moved }, true), std::nullopt);
    EXPECT_EQ(D::matchIndex(target, { moved, numbered }, true), std::optional<std::size_t>(1)) << "numbered candidates count";
    EXPECT_EQ(D::matchIndex(target, { moved, moved }, false), std::nullopt) << "two title matches";
    EXPECT_EQ(D::matchIndex(numbered, { target, moved, numbered }, false), std::optional<std::size_t>(2));
    auto twin = numbered;
    EXPECT_EQ(D::matchIndex(numbered, { numbered, twin }, false), std::nullopt) << "a number twice";
    EXPECT_EQ(D::matchIndex(numbered, { target }, false), std::nullopt) << "a numbered target never matches by title";
}

TEST(WindowShelfRecords, ReconciliationKeepsIdentitiesAndDropsOrPreservesTheRest) {
    auto kept = recordItem("old-1", "Doc", frameA);
    kept.ordinal = 4;
    auto gone = recordItem("old-2", "Gone", frameA);
    auto freshKept = recordItem("new-1", "Doc renamed?", frameA);
    freshKept.accessibilityTitle = "Doc";
    freshKept.title = "Doc";
    freshKept.frame = Rect { 103, 100, 800, 600 };
    freshKept.isMain = true;
    auto added = recordItem("new-2", "Added", frameA);

    const auto merged = reconcileWindowItems({ kept, gone }, { added, freshKept }, {});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].id, "old-1");
    EXPECT_EQ(merged[0].ordinal, 4);
    EXPECT_EQ(merged[0].frame, freshKept.frame) << "every other field is fresh";
    EXPECT_TRUE(merged[0].isMain);
    EXPECT_EQ(merged[1].id, "new-2") << "a new window is appended";

    const auto preserved = reconcileWindowItems({ kept, gone }, { freshKept }, { "com.example.notes" });
    ASSERT_EQ(preserved.size(), 2u);
    EXPECT_EQ(preserved[1], gone) << "an incomplete reading keeps the unmatched window unchanged";

    // Twins without numbers: neither matches either way; the fresh ones come as read.
    auto twinA = recordItem("cur-a", "Same", frameA), twinB = recordItem("cur-b", "Same", Rect { 101, 100, 800, 600 });
    auto freshA = recordItem("fresh-a", "Same", frameA), freshB = recordItem("fresh-b", "Same", Rect { 102, 101, 800, 600 });
    const auto twins = reconcileWindowItems({ twinA, twinB }, { freshA, freshB }, {});
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0].id, "fresh-a");
    EXPECT_EQ(twins[1].id, "fresh-b");
    const auto oneFresh = reconcileWindowItems({ twinA, twinB }, { freshA }, {});
    ASSERT_EQ(oneFresh.size(), 1u);
    EXPECT_EQ(oneFresh[0].id, "fresh-a") << "two current records claim the one fresh window";
    const auto twinsKept = reconcileWindowItems({ twinA, twinB }, { freshA, freshB }, { "com.example.notes" });
    EXPECT_EQ(twinsKept.size(), 4u);

    auto relaunched = freshKept;
    relaunched.processIdentifier = 11;
    EXPECT_EQ(reconcileWindowItems({ kept }, { relaunched }, {}).front().id, "new-1") << "a relaunch is new";
}

TEST(WindowShelfRecords, AnUntitledSurvivorKeepsItsNumberedTitle) {
    auto first = recordItem("w1", "", Rect { 0, 0, 400, 300 });
    first.title = "Window 1";
    auto second = recordItem("w2", "", Rect { 500, 0, 400, 300 });
    second.ordinal = 1;
    second.title = "Window 2";
    // The first closed: the survivor is read first now, numbered by its new position.
    auto survivor = second;
    survivor.id = "fresh";
    survivor.ordinal = 0;
    survivor.title = "Window 1";
    const auto merged = reconcileWindowItems({ first, second }, { survivor }, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, "w2");
    EXPECT_EQ(merged[0].title, "Window 2");
    // A title from the document follows the fresh read.
    auto documented = second;
    documented.document = "/home/a/Plan.txt";
    auto freshDocumented = documented;
    freshDocumented.title = "Plan";
    freshDocumented.ordinal = 0;
    EXPECT_EQ(reconcileWindowItems({ documented }, { freshDocumented }, {}).front().title, "Plan");
}

TEST(WindowShelfRecords, ThumbnailMappingBySizeProcessFrameAndTitle) {
    const auto numbered = recordItem("n", "Numbered", frameA, 7u);
    const auto titled = recordItem("t", "Titled", Rect { 1000, 0, 500, 400 });
    const auto untitled = recordItem("u", "", Rect { 0, 800, 500, 400 });
    const auto mismatched = recordItem("x", "Draft", Rect { 2000, 0, 500, 400 });
    const std::vector<WindowShelfThumbnailWindow> screen {
        { 7, 10, "Numbered", frameA },
        { 8, 10, " Titled\n", Rect { 1002, 1, 500, 400 } },
        { 9, 10, "Something", Rect { 0, 801, 500, 400 } },
        { 10, 10, "Tiny", Rect { 0, 0, 119, 500 } },
        { 11, 10, "Final", Rect { 2000, 0, 500, 400 } },
    };
    const auto map = thumbnailWindowNumbers({ numbered, titled, untitled, mismatched }, screen);
    EXPECT_EQ(map, (std::map<std::string, std::uint32_t> { { "n", 7 }, { "t", 8 }, { "u", 9 } }))
        << "titles must agree unless one is empty";
    auto small = recordItem("s", "Tiny", Rect { 0, 0, 119, 500 });
    EXPECT_TRUE(thumbnailWindowNumbers({ small }, screen).empty()) << "a 119-point window is never matched";
    auto otherProcess = numbered;
    otherProcess.processIdentifier = 11;
    EXPECT_TRUE(thumbnailWindowNumbers({ otherProcess }, screen).empty());
    const auto unnamedScreen = std::vector<WindowShelfThumbnailWindow> { { 9, 10, "", Rect { 0, 801, 500, 400 } } };
    EXPECT_EQ(thumbnailWindowNumbers({ untitled }, unnamedScreen).at("u"), 9u);
    auto twin = untitled;
    twin.id = "u2";
    EXPECT_TRUE(thumbnailWindowNumbers({ untitled, twin }, unnamedScreen).empty()) << "two items claim one window";
}

}
}

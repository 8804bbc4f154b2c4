/*
 * Checks GlanceLayout as plain data, with no view involved: stored JSON goes in and comes out, and
 * static functions turn entries into pages, grid positions and labels. A page is a list of
 * entries, and an entry holds a module, a span and an optional preferred row. Most tests run a
 * table of cases through one function and compare whole results, so order inside a page counts.
 * The functions lean on one another's rules: the clamped span decides the width, the row count
 * decides how much a page holds, and placement decides whether it overflows.
 */
#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {
namespace {

using Page = GlanceLayout::Page;
using M = GlanceModule;

// Three stored forms are read. "pages" is taken as it is, "slots" gives each module a span of 1,
// and "entries" is split into pages: today 2 and battery 2 fill four columns, so clock opens the
// next page. A null "pages" counts as absent, and an object with no known key gives the earlier
// default. One unknown module or missing span fails the whole document.
TEST(GlanceLayout, ReadsEachStoredFormAndRejectsUnknownModules) {
    struct Case {
        const char* json;
        std::optional<std::vector<Page>> pages;  // nullopt: does not decode
    };
    const Case cases[] = {
        { R"({"pages":[]})", std::vector<Page> {} },
        { R"({})", GlanceLayout::earlierDefault().pages },
        { R"({"pages":null,"slots":["clock","weather"]})", std::vector<Page> { { { M::clock, 1 }, { M::weather, 1 } } } },
        { R"({"entries":[{"module":"today","span":2},{"module":"battery","span":2,"preferredRow":null},)"
          R"({"module":"clock","span":1,"preferredRow":1}]})",
          std::vector<Page> { { { M::today, 2 }, { M::battery, 2 } }, { { M::clock, 1, 1 } } } },
        { R"({"pages":[[{"module":"media","span":1}]]})", std::nullopt },
        { R"({"pages":[[{"module":"clock"}]]})", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto decoded = decodeJson<GlanceLayout>(std::string(c.json));
        // This must be fatal, because the comparison below reads through decoded, which holds a
        // layout only when decoding succeeded.
        ASSERT_EQ(decoded.ok(), c.pages.has_value());
        if (c.pages) {
            EXPECT_EQ(decoded->pages, *c.pages);
        }
    }
}

// The text is compared exactly, so key order and the lack of spaces are part of the format.
// Preferred row 0 is written out, as it differs from having no preferred row.
TEST(GlanceLayout, WritesOnlyPagesAndLeavesOutAMissingPreferredRow) {
    const GlanceLayout layout { { { { M::homeKit, 8 } }, { { M::clock, 1, 0 }, { M::tvRemote, 1 } } } };
    EXPECT_EQ(*encodeJson(layout), R"({"pages":[[{"module":"homeKit","span":8}],)"
                                   R"([{"module":"clock","span":1,"preferredRow":0},{"module":"tvRemote","span":1}]]})");
}

// Unlike the pages form, where one bad entry fails everything, decoding entry by entry lets the
// caller skip the bad ones. Here media is unknown and timer has no span, so only clock remains.
TEST(GlanceLayout, DecodesOneEntryOnItsOwn) {
    const auto doc = JsonDocument::parse(std::string(R"([{"module":"clock","span":2,"preferredRow":1},)"
                                                     R"({"module":"media","span":1},{"module":"timer"}])"));
    ASSERT_TRUE(doc.ok());
    std::vector<GlanceEntry> readable;
    for (const auto& element : doc->root().elements())
        if (auto entry = decodeGlanceEntry(element); entry.ok()) readable.push_back(*entry);
    EXPECT_EQ(readable, (std::vector<GlanceEntry> { { M::clock, 2, 1 } }));
}

// Ordinary modules clamp to between 1 and their own maximum, such as 3 for clock and 2 for
// battery. The larger values survive only on the module that supports them: 8 on homeKit, 12 and
// 22 on tvRemote. Elsewhere they clamp like any other number, so homeKit 12 becomes 3 and tvRemote
// 8 becomes 1.
TEST(GlanceLayout, ClampsSpansPerModuleAndCountsRowsByTheStoredSpan) {
    struct Case {
        GlanceModule module;
        int span, clamped;
    };
    const Case cases[] = {
        { M::clock, 0, 1 },      { M::clock, -7, 1 },     { M::clock, 3, 3 },       { M::clock, 8, 3 },
        { M::clock, 22, 3 },     { M::battery, 3, 2 },    { M::volume, 2, 2 },      { M::brightness, 12, 2 },
        { M::tvRemote, 2, 1 },   { M::tvRemote, 8, 1 },   { M::tvRemote, 12, 12 },  { M::tvRemote, 22, 22 },
        { M::homeKit, 8, 8 },    { M::homeKit, 22, 3 },   { M::homeKit, 12, 3 },    { M::homeKit, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << toRaw(c.module) << " " << c.span);
        EXPECT_EQ(clampedSpan(c.module, c.span), c.clamped);
        // Weather comes first in the page to show that one tall entry anywhere makes it two rows
        // high. Clock with a stored 8 still counts as one row.
        const bool tall = (c.module == M::homeKit && c.span == 8) || (c.module == M::tvRemote && c.clamped >= 12);
        EXPECT_EQ(GlanceLayout::rowCount({ { M::weather, 1 }, { c.module, c.span } }), tall ? 2 : 1);
    }
}

// The label counts cells, so the two-row spans 12 and 22 read as 2 and 4. Values outside the known
// set clamp to 1 to 3: -4 gives 1, and 4 and 9 give 3.
TEST(GlanceLayout, LabelsTheCellsOfAStoredSpan) {
    const std::pair<int, const char*> cases[] = { { 1, "1×" }, { 2, "2×" }, { 3, "3×" }, { 8, "8×" }, { 12, "2×" },
                                                  { 22, "4×" }, { 0, "1×" }, { -4, "1×" }, { 4, "3×" }, { 9, "3×" } };
    for (const auto& [span, label] : cases) EXPECT_EQ(GlanceLayout::cellCountLabel(span), label) << span;
}

TEST(GlanceLayout, NamesModulesAndListsTheAddableOnes) {
    std::vector<GlanceModule> expected;
    for (const auto& [module, name] : RawCases<GlanceModule>::values)
        if (module != M::nextMeeting && module != M::homeKit && module != M::tvRemote) expected.push_back(module);
    EXPECT_EQ(addableGlanceModules(), expected);
    // The expected list is derived from the enum's own cases, so it follows a new module
    // unnoticed. This fixed count does not, and has to be changed along with the enum.
    EXPECT_EQ(expected.size(), 13u);
    EXPECT_EQ(moduleTitle(M::vitals), "System Vitals");
    EXPECT_EQ(moduleTitle(M::tvRemote), "TV Remote");
    EXPECT_EQ(systemImage(M::nowPlaying), "music.note");
    EXPECT_EQ(systemImage(M::tvRemote), "appletvremote.gen4.fill");
}

// Both numbers count from zero, and the empty page at the front keeps its index. Weather is
// therefore at page 1, entry 1, and its second copy on page 2 is ignored.
TEST(GlanceLayout, FindsTheFirstOccurrenceOfAModule) {
    const std::vector<Page> pages { {}, { { M::clock, 1 }, { M::weather, 1 } }, { { M::weather, 2 } } };
    EXPECT_EQ(GlanceLayout::location(M::weather, pages), (GlanceLayout::Location { 1, 1 }));
    EXPECT_EQ(GlanceLayout::pageIndex(M::weather, pages), 1);
    EXPECT_EQ(GlanceLayout::location(M::timer, pages), std::nullopt);
    EXPECT_EQ(GlanceLayout::pageIndex(M::timer, pages), std::nullopt);
}

// A position is column, then row. An entry with a preferred row goes there, and unpinned entries
// after it continue to its right; otherwise the first free place is taken. In "preferred row
// first", timer lands at (3, 1) behind clock although (2, 0) is free. No value means the page does
// not fit, which differs from the empty list of an empty page.
TEST(GlanceLayout, PlacesFirstFitAndLetsAPinnedRowDrawItsFollowers) {
    using P = GlanceGridPosition;
    struct Case {
        const char* name;
        Page page;
        std::optional<std::vector<P>> placed;
    };
    const Case cases[] = {
        { "first fit", { { M::today, 2 }, { M::weather, 1 }, { M::timer, 1 } }, std::vector<P> { { 0, 0 }, { 2, 0 }, { 3, 0 } } },
        { "too wide", { { M::clock, 3 }, { M::weather, 2 } }, std::nullopt },
        { "empty", {}, std::vector<P> {} },
        { "continuation", { { M::tvRemote, 12 }, { M::clock, 1, 1 }, { M::weather, 1 }, { M::timer, 1 } },
          std::vector<P> { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 1 } } },
        // weather cannot follow at (3, 1); it takes the first fit and becomes the point timer follows.
        { "continuation moves on", { { M::tvRemote, 12 }, { M::clock, 2, 1 }, { M::weather, 2 }, { M::timer, 1 } },
          std::vector<P> { { 0, 0 }, { 1, 1 }, { 1, 0 }, { 3, 0 } } },
        { "preferred row first", { { M::tvRemote, 12 }, { M::weather, 1 }, { M::clock, 2, 1 }, { M::timer, 1 } },
          std::vector<P> { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 3, 1 } } },
        { "a one-row page ignores row 1", { { M::clock, 1, 1 }, { M::weather, 1 } }, std::vector<P> { { 0, 0 }, { 1, 0 } } },
        { "two-row page full", { { M::homeKit, 8 }, { M::clock, 1 } }, std::nullopt },
        { "no room for the tall one", { { M::clock, 3 }, { M::weather, 1 }, { M::tvRemote, 22 } }, std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(GlanceLayout::placements(c.page), c.placed) << c.name;
}

TEST(GlanceLayout, PaginatesAtFourColumnsUnlessThePageIsTwoRowsTall) {
    struct Case {
        const char* name;
        std::vector<GlanceEntry> entries;
        std::vector<Page> pages;
    };
    // In the first case 2 + 1 + 1 reaches four columns, so clock starts a new page. In the second,
    // 12 and clock 3 fill the top row, but the row beneath has room for weather. No entries give
    // no pages, not one empty page.
    const Case cases[] = {
        { "closes at four", { { M::today, 2 }, { M::weather, 1 }, { M::timer, 1 }, { M::clock, 1 } },
          { { { M::today, 2 }, { M::weather, 1 }, { M::timer, 1 } }, { { M::clock, 1 } } } },
        { "two rows stay open", { { M::tvRemote, 12 }, { M::clock, 3 }, { M::weather, 1 } },
          { { { M::tvRemote, 12 }, { M::clock, 3 }, { M::weather, 1 } } } },
        { "nothing", {}, {} },
    };
    for (const auto& c : cases) EXPECT_EQ(GlanceLayout::paginated(c.entries), c.pages) << c.name;
}

// The first copy of a module wins, so the clock on the second page goes and weather, which would
// make 3 + 2 columns, takes its place. Spans are clamped before fitting: clock 0 becomes 1 and
// battery 3 becomes 2. The preferred rows given here are cleared, including homeKit's 0, and the
// empty page disappears.
TEST(GlanceLayout, NormalisingKeepsEachModuleOnceAndMovesOverflowOn) {
    EXPECT_EQ(GlanceLayout::normalizedPages({ { { M::clock, 3 }, { M::weather, 2 } }, { { M::clock, 1 } } }),
              (std::vector<Page> { { { M::clock, 3 } }, { { M::weather, 2 } } }));
    EXPECT_EQ(GlanceLayout::normalizedPages({ { { M::clock, 0, -1 }, { M::battery, 3, 2 }, { M::homeKit, 8, 0 } }, {} }),
              (std::vector<Page> { { { M::clock, 1 }, { M::battery, 2 } }, { { M::homeKit, 8 } } }));
    EXPECT_EQ(GlanceLayout::normalizedPages({}), std::vector<Page> {});
}

// An entry that leaves a page goes to the front of the next one, or to a new page at the end.
// Empty pages stay in place here, whereas normalising drops them.
TEST(GlanceLayout, OverflowKeepsTheProtectedModuleOnItsPage) {
    // Unprotected, the last entry moves; protected, the last other one.
    EXPECT_EQ(GlanceLayout::overflowing({ { { M::clock, 3 }, { M::weather, 2 } } }),
              (std::vector<Page> { { { M::clock, 3 } }, { { M::weather, 2 } } }));
    // Weather is protected on page 0, so clock moves instead and lands ahead of timer, where 3 + 1
    // just fits. Weather keeps its preferred row.
    EXPECT_EQ(GlanceLayout::overflowing({ { { M::clock, 3 }, { M::weather, 2, 0 } }, { { M::timer, 1 } } }, M::weather, 0),
              (std::vector<Page> { { { M::weather, 2, 0 } }, { { M::clock, 3 }, { M::timer, 1 } } }));
    // Elsewhere the module is not protected.
    EXPECT_EQ(GlanceLayout::overflowing({ {}, { { M::clock, 3 }, { M::weather, 2 } } }, M::weather, 0),
              (std::vector<Page> { {}, { { M::clock, 3 } }, { { M::weather, 2 } } }));
    // A page of nothing but the protected module stays as it is and the pass goes on.
    EXPECT_EQ(GlanceLayout::overflowing({ { { M::clock, 3 }, { M::clock, 3 } }, { { M::weather, 3 }, { M::timer, 2 } } }, M::clock, 0),
              (std::vector<Page> { { { M::clock, 3 }, { M::clock, 3 } }, { { M::weather, 3 } }, { { M::timer, 2 } } }));
}

}
}

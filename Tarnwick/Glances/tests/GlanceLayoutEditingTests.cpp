/*
 * Checks how a widget layout rearranges itself when a widget is removed, resized or moved, and
 * when pages are compacted. The functions take a list of pages and return a new one, so most tests
 * are tables of before and after. An entry is a module, its span and sometimes a row, and the
 * comparison includes the row. In the pages without a tvRemote the spans of a page that fits add
 * up to four at most, which explains most of the results. A last test runs the same functions on
 * random layouts and checks general rules instead of exact pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {
namespace {

using EditedPages = std::vector<GlanceLayout::Page>;
using Mod = GlanceModule;

struct EditCase {
    const char* name;
    GlanceModule removed;
    EditedPages before;
    EditedPages after;
};

// Pulling starts at the page that lost the widget. In the first case weather and timer leave two
// of four cells free, clipboard with span 2 fills them, and the rest stays behind. A page that was
// empty before the edit ends the pulling, so widgets beyond it keep their page. A page emptied by
// pulling is dropped, but one emptied by the removal itself stays if nothing can be pulled in.
TEST(GlanceLayoutEditing, RemovingPullsLaterWidgetsForwardUpToAPageThatWasEmpty) {
    const EditCase cases[] = {
        { "fills page one", Mod::today, { { { Mod::today, 2 }, { Mod::weather, 1 }, { Mod::timer, 1 } }, { { Mod::clipboard, 2 }, { Mod::vitals, 1 }, { Mod::shortcuts, 1 } } },
          { { { Mod::weather, 1 }, { Mod::timer, 1 }, { Mod::clipboard, 2 } }, { { Mod::vitals, 1 }, { Mod::shortcuts, 1 } } } },
        { "drops the page it emptied", Mod::weather, { { { Mod::clock, 3 }, { Mod::weather, 1 } }, { { Mod::timer, 1 } } },
          { { { Mod::clock, 3 }, { Mod::timer, 1 } } } },
        { "stops at an empty page", Mod::weather, { { { Mod::clock, 3 }, { Mod::weather, 1 } }, {}, { { Mod::timer, 1 } } },
          { { { Mod::clock, 3 } }, {}, { { Mod::timer, 1 } } } },
        { "its own page refilled", Mod::weather, { { { Mod::weather, 1 } }, { { Mod::timer, 1 } } }, { { { Mod::timer, 1 } } } },
        { "a page left empty stays", Mod::timer, { { { Mod::weather, 3 } }, { { Mod::timer, 1 } }, {}, { { Mod::clock, 1 } } },
          { { { Mod::weather, 3 } }, {}, {}, { { Mod::clock, 1 } } } },
    };
    for (const auto& c : cases) EXPECT_EQ(GlanceLayout::removing(c.removed, c.before), c.after) << c.name;
}

TEST(GlanceLayoutEditing, CompactingFillsPagesItEmptiedAndDropsThem) {
    const EditedPages pages { { { Mod::clock, 3 } }, { { Mod::weather, 1 } }, { { Mod::timer, 3 } }, { { Mod::today, 1, 0 } } };
    // Page 1 is emptied into page 0, then serves as a target for pages 2 and 3; pulled entries lose their row.
    EXPECT_EQ(GlanceLayout::compacting(pages, 0),
              (EditedPages { { { Mod::clock, 3 }, { Mod::weather, 1 } }, { { Mod::timer, 3 }, { Mod::today, 1 } } }));
    // A start below zero counts as zero, and a start at the number of pages leaves nothing to
    // compact.
    EXPECT_EQ(GlanceLayout::compacting(pages, -3), GlanceLayout::compacting(pages, 0));
    EXPECT_EQ(GlanceLayout::compacting(pages, 4), pages);
    // A page whose rest would not fit without its first entry gives nothing up.
    const EditedPages tall { { { Mod::clock, 3 } }, { { Mod::tvRemote, 12 }, { Mod::weather, 3 }, { Mod::timer, 3 } } };
    // The tvRemote is first in line, but without it weather and timer would need 3 + 3 = 6 cells
    // on their page. Later entries are not tried in its place.
    EXPECT_EQ(GlanceLayout::compacting(tall, 0), tall);
}

TEST(GlanceLayoutEditing, ResizingRearrangesThePagesAroundTheWidget) {
    struct Case {
        const char* name;
        GlanceModule module;
        int span;
        EditedPages before, after;
    };
    // A shrunk widget first looks for room on earlier pages, back to the last empty one: today at
    // span 1 joins weather on the third page, though clock's page before the gap also has a free
    // cell. If none has room it stays, and later widgets close the gap: 2 + 1 leaves a cell for
    // vitals. A grown widget may overfill its page: clock 2, weather 3 and timer 1 make 6, so
    // weather and timer move to a new page of 3 + 1. Spans above a module's limit are cut, as
    // battery's 3 to 2.
    const Case cases[] = {
        { "shrinks onto an earlier page", Mod::today, 1, { { { Mod::clock, 2 }, { Mod::weather, 1 } }, { { Mod::today, 2 } } },
          { { { Mod::clock, 2 }, { Mod::weather, 1 }, { Mod::today, 1 } } } },
        { "only from the start of its run", Mod::today, 1,
          { { { Mod::clock, 3 } }, {}, { { Mod::weather, 3 } }, { { Mod::today, 2 }, { Mod::timer, 2 } } },
          { { { Mod::clock, 3 } }, {}, { { Mod::weather, 3 }, { Mod::today, 1 } }, { { Mod::timer, 2 } } } },
        { "shrinks in place and compacts", Mod::today, 2, { { { Mod::clock, 2 }, { Mod::weather, 1 } }, { { Mod::today, 3 }, { Mod::timer, 1 } }, { { Mod::vitals, 1 } } },
          { { { Mod::clock, 2 }, { Mod::weather, 1 } }, { { Mod::today, 2 }, { Mod::timer, 1 }, { Mod::vitals, 1 } } } },
        { "pinned to the row it held", Mod::today, 2,
          { { { Mod::tvRemote, 12 }, { Mod::clock, 1 }, { Mod::weather, 1 }, { Mod::timer, 1 }, { Mod::today, 1 } } },
          { { { Mod::tvRemote, 12 }, { Mod::clock, 1 }, { Mod::weather, 1 }, { Mod::timer, 1 }, { Mod::today, 2, 1 } } } },
        { "a taller page pulls in later widgets", Mod::tvRemote, 12,
          { { { Mod::clock, 3 }, { Mod::tvRemote, 1, 0 } }, { { Mod::weather, 1 }, { Mod::timer, 1 } } },
          { { { Mod::clock, 3 }, { Mod::tvRemote, 12 }, { Mod::weather, 1 }, { Mod::timer, 1 } } } },
        { "grows into a protected overflow", Mod::tvRemote, 22, { { { Mod::clock, 3 }, { Mod::weather, 1 }, { Mod::tvRemote, 1 } } },
          { { { Mod::tvRemote, 22 } }, { { Mod::clock, 3 }, { Mod::weather, 1 } } } },
        { "grows and pushes the last ones on", Mod::weather, 3,
          { { { Mod::clock, 2 }, { Mod::weather, 1 }, { Mod::timer, 1 } }, { { Mod::today, 1 } } },
          { { { Mod::clock, 2 } }, { { Mod::weather, 3 }, { Mod::timer, 1 } }, { { Mod::today, 1 } } } },
        { "clamped to the module", Mod::battery, 3, { { { Mod::battery, 1 }, { Mod::clock, 2 } } },
          { { { Mod::battery, 2 }, { Mod::clock, 2 } } } },
        { "not there", Mod::vitals, 2, { { { Mod::clock, 3 } } }, { { { Mod::clock, 3 } } } },
    };
    for (const auto& c : cases) EXPECT_EQ(GlanceLayout::resizing(c.module, c.span, c.before), c.after) << c.name;
}

TEST(GlanceLayoutEditing, MovingPlacesTheWidgetAndExchangesTheCheapestNeighbours) {
    struct Case {
        const char* name;
        GlanceModule module;
        int page;
        // The module to stand in front of. Without one, or when it is not on the target page, the
        // widget goes to the end.
        std::optional<GlanceModule> before;
        EditedPages pages, after;
    };
    // When the target page overflows, widgets are sent back to the page the moved one left. In the
    // case with three, timer on clock 2 and weather 2 makes 5. Today 3 remains on the source page,
    // so neither clock nor weather fits there. Sending both back and bringing today over gives 1 +
    // 3 and 2 + 2. A target beyond the last page creates the empty pages between, and a source
    // page left empty keeps its place. A negative page changes nothing.
    const Case cases[] = {
        { "within a page", Mod::timer, 0, Mod::clock, { { { Mod::clock, 1 }, { Mod::weather, 1 }, { Mod::timer, 1, 0 } } },
          { { { Mod::timer, 1 }, { Mod::clock, 1 }, { Mod::weather, 1 } } } },
        { "beyond the last page", Mod::weather, 3, std::nullopt, { { { Mod::clock, 1 }, { Mod::weather, 1 } } },
          { { { Mod::clock, 1 } }, {}, {}, { { Mod::weather, 1 } } } },
        { "before a module not on the page", Mod::clock, 1, Mod::today, { { { Mod::clock, 1 } }, { { Mod::weather, 1 }, { Mod::timer, 1 } } },
          { {}, { { Mod::weather, 1 }, { Mod::timer, 1 }, { Mod::clock, 1 } } } },
        { "one small widget goes back", Mod::timer, 0, std::nullopt, { { { Mod::clock, 3 }, { Mod::weather, 1 } }, { { Mod::timer, 1 } } },
          { { { Mod::clock, 3 }, { Mod::timer, 1 } }, { { Mod::weather, 1 } } } },
        { "three when fewer do not fit", Mod::timer, 0, Mod::weather,
          { { { Mod::clock, 2 }, { Mod::weather, 2 } }, { { Mod::today, 3 }, { Mod::timer, 1 } } },
          { { { Mod::timer, 1 }, { Mod::today, 3 } }, { { Mod::clock, 2 }, { Mod::weather, 2 } } } },
        // Each of weather and timer frees one cell; timer stood nearer the drop point.
        { "the nearest of the smallest", Mod::today, 0, std::nullopt,
          { { { Mod::clock, 2 }, { Mod::weather, 1 }, { Mod::timer, 1 } }, { { Mod::today, 1 } } },
          { { { Mod::clock, 2 }, { Mod::weather, 1 }, { Mod::today, 1 } }, { { Mod::timer, 1 } } } },
        // Clock stood nearest but is larger than timer; weather is as small but farther.
        { "the smallest before the nearest", Mod::today, 0, std::nullopt,
          { { { Mod::weather, 1 }, { Mod::timer, 1 }, { Mod::clock, 2 } }, { { Mod::today, 1 } } },
          { { { Mod::weather, 1 }, { Mod::clock, 2 }, { Mod::today, 1 } }, { { Mod::timer, 1 } } } },
        // No single exchange fits. Today leaving and clock joining costs less than today and battery (clock
        // stood nearer the vacated point); today takes the vacated point and loses its row, weather keeps its.
        { "arrivals at the vacated and the drop point", Mod::vitals, 1, std::nullopt,
          { { { Mod::clock, 1 }, { Mod::vitals, 2 }, { Mod::battery, 1 } }, { { Mod::today, 3, 0 }, { Mod::weather, 1, 0 } } },
          { { { Mod::today, 3 }, { Mod::battery, 1 } }, { { Mod::weather, 1, 0 }, { Mod::vitals, 2 }, { Mod::clock, 1 } } } },
        // The target page did not fit before, so no exchange: the moved widget stays, the others move on.
        { "overflow keeps the moved widget", Mod::clock, 1, std::nullopt,
          { { { Mod::clock, 1 } }, { { Mod::today, 3 }, { Mod::weather, 3 } } },
          { {}, { { Mod::today, 3 }, { Mod::clock, 1 } }, { { Mod::weather, 3 } } } },
        { "within a page that no longer fits", Mod::clock, 0, Mod::tvRemote,
          { { { Mod::tvRemote, 12 }, { Mod::clock, 2, 1 }, { Mod::weather, 1 }, { Mod::timer, 3 } } },
          { { { Mod::clock, 2 }, { Mod::tvRemote, 12 }, { Mod::weather, 1 } }, { { Mod::timer, 3 } } } },
        { "a negative page", Mod::clock, -1, std::nullopt, { { { Mod::clock, 1 } } }, { { { Mod::clock, 1 } } } },
        { "not there", Mod::vitals, 0, std::nullopt, { { { Mod::clock, 1 } } }, { { { Mod::clock, 1 } } } },
    };
    for (const auto& c : cases) EXPECT_EQ(GlanceLayout::moving(c.module, c.page, c.before, c.pages), c.after) << c.name;
}

// Random normalised layouts: every edit gives pages that fit, holds each module once, and leaves the pages
// alone for a module they do not hold.
TEST(GlanceLayoutEditing, EditsKeepEveryModuleOnceOnPagesThatFit) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round can be repeated. The remainder is used because the results of the standard
    // distributions differ between libraries.
    std::mt19937 random(77);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Contains zero, a negative value and spans that are too large for some modules, so both
    // normalising and resizing have to cope with them.
    const int spans[] = { -1, 0, 1, 2, 3, 8, 12, 22 };
    // A multiset shows a module held twice as well as one lost, and a page must have valid
    // placements to count as fitting.
    const auto check = [](const EditedPages& pages, std::multiset<GlanceModule> expected, const char* edit) {
        std::multiset<GlanceModule> held;
        for (const auto& page : pages) {
            EXPECT_TRUE(GlanceLayout::placements(page)) << edit;
            for (const auto& e : page) held.insert(e.module);
        }
        EXPECT_EQ(held, expected) << edit;
    };
    for (int round = 0; round < 400; ++round) {
        EditedPages raw(std::size_t(1 + pick(4)));
        std::multiset<GlanceModule> modules;
        for (const auto& [module, name] : RawCases<GlanceModule>::values)
            if (pick(3) != 0) {
                std::optional<int> row;
                // About a quarter of the entries ask for a row, which may be -1, 0 or 1, so
                // invalid rows go through normalising too.
                if (pick(4) == 0) row = pick(3) - 1;
                raw[std::size_t(pick(int(raw.size())))].push_back({ module, spans[pick(8)], row });
            }
        const EditedPages pages = GlanceLayout::normalizedPages(raw);
        // The expected modules are taken after normalising, so the edits are measured against what
        // they were really given.
        for (const auto& e : GlanceLayout::allEntries(pages)) modules.insert(e.module);
        SCOPED_TRACE(round);
        const auto module = GlanceModule(pick(16));
        const auto before = pick(3) == 0 ? std::optional<GlanceModule>() : GlanceModule(pick(16));
        // The target can lie up to two pages past the last one, which covers moves that have to
        // create pages.
        const int toPage = pick(int(pages.size()) + 2), span = spans[pick(8)];
        if (!modules.contains(module)) {
            EXPECT_EQ(GlanceLayout::removing(module, pages), pages);
            EXPECT_EQ(GlanceLayout::resizing(module, span, pages), pages);
            EXPECT_EQ(GlanceLayout::moving(module, toPage, before, pages), pages);
            continue;
        }
        auto lessOne = modules;
        lessOne.erase(module);
        check(GlanceLayout::removing(module, pages), lessOne, "removing");
        check(GlanceLayout::resizing(module, span, pages), modules, "resizing");
        check(GlanceLayout::moving(module, toPage, before, pages), modules, "moving");
        // The start may equal the number of pages, the case in which nothing is left to compact.
        check(GlanceLayout::compacting(pages, pick(int(pages.size()) + 1)), modules, "compacting");
    }
}

}
}

#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {
namespace {

using Page = GlanceLayout::Page;
using M = GlanceModule;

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
        ASSERT_EQ(decoded.ok(), c.pages.has_value());
        if (c.pages) {
            EXPECT_EQ(decoded->pages, *c.pages);
        }
    }
}

TEST(GlanceLayout, WritesOnlyPagesAndLeavesOutAMissingPreferredRow) {
    const GlanceLayout layout { { { { M::homeKit, 8 } }, { { M::clock, 1, 0 }, { M::tvRemote, 1 } } } };
    EXPECT_EQ(*encodeJson(layout), R"({"pages":[[{"module":"homeKit","span":8}],)"
                                   R"([{"module":"clock","span":1,"preferredRow":0},{"module":"tvRemote","span":1}]]})");
}

TEST(GlanceLayout, PlacesFirstFitAndLetsAPinnedRowDrawItsFollowers) {
    using P = GlanceGridPosition;
    EXPECT_EQ(GlanceLayout::placements({ { M::today, 2 }, { M::weather, 1 }, { M::timer, 1 } }),
              (std::vector<P> { { 0, 0 }, { 2, 0 }, { 3, 0 } }));
    EXPECT_EQ(GlanceLayout::placements({ { M::clock, 3 }, { M::weather, 2 } }), std::nullopt);
    EXPECT_EQ(GlanceLayout::placements({ { M::tvRemote, 12 }, { M::clock, 1, 1 }, { M::weather, 1 } }),
              (std::vector<P> { { 0, 0 }, { 1, 1 }, { 2, 1 } }));
    EXPECT_EQ(GlanceLayout::rowCount({ { M::clock, 8 } }), 1);
}

TEST(GlanceLayout, NormalisingKeepsEachModuleOnceAndMovesOverflowOn) {
    EXPECT_EQ(GlanceLayout::normalizedPages({ { { M::clock, 3 }, { M::weather, 2 } }, { { M::clock, 1 } } }),
              (std::vector<Page> { { { M::clock, 3 } }, { { M::weather, 2 } } }));
    EXPECT_EQ(GlanceLayout::normalizedPages({ { { M::clock, 0, -1 }, { M::battery, 3, 2 }, { M::homeKit, 8, 0 } }, {} }),
              (std::vector<Page> { { { M::clock, 1 }, { M::battery, 2 } }, { { M::homeKit, 8 } } }));
    EXPECT_EQ(GlanceLayout::normalizedPages({}), std::vector<Page> {});
}

}
}

/*
 * Checks how the dock positions are loaded from user defaults, saved again and ranked. A stored
 * document decides when it is readable and names a known edge; otherwise the earlier single-edge
 * key does, and the left edge if that key gives nothing either. The flag for an unreadable
 * document is checked apart from the result, because a fallback can also come from a document that
 * is merely absent or empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/Bytes.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using Contents = EdgeDockContents;
using test::L;
using test::R;
using test::B;

// Names all three edges, so a comparison also catches an edge that was wrongly switched on.
EdgeAppDockConfiguration configurationOf(EdgeDockPosition left, EdgeDockPosition right, EdgeDockPosition bottom) {
    return { { { L, left }, { R, right }, { B, bottom } } };
}

// The default position is off with both contents, as the saved bottom edge shows further down.
// Comparing with it therefore checks the contents as well.
const EdgeDockPosition off {};
const EdgeDockPosition on { true, Contents::both };

// A field of the wrong type takes its default, so "yes" reads as off and "apps" as both. An edge
// that is not an object discards the whole document, even the valid right edge beside it. An
// unknown edge is ignored, but a document with nothing else counts as unreadable.
TEST(EdgeDockConfiguration, LoadsTheDocumentLenientlyAndFallsBackToTheEarlierEdge) {
    struct Case {
        const char* name;
        std::optional<std::string> legacy;
        std::optional<PlistValue> document;
        EdgeAppDockConfiguration expected;
        bool unreadable;
    };
    // Stores the text as bytes, the form the loader accepts; the last case shows the same kind of
    // text rejected as a plain string.
    const auto json = [](const char* text) { return std::optional<PlistValue>(bytesOf(text)); };
    const Case cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, configurationOf(on, off, off), false },
        { "earlier key bottom", "bottom", std::nullopt, configurationOf(off, off, on), false },
        { "earlier key unknown", "top", std::nullopt, configurationOf(on, off, off), false },
        { "empty document", "right", json("{}"), configurationOf(off, on, off), false },
        { "one member decides", "bottom", json(R"({"right":{"isEnabled":true}})"), configurationOf(off, on, off), false },
        { "lenient fields", std::nullopt, json(R"({"left":{"isEnabled":"yes","contents":"apps"}})"), configurationOf(off, off, off), false },
        { "contents kept", std::nullopt, json(R"({"bottom":{"isEnabled":true,"contents":"widgets"},"top":{}})"),
          configurationOf(off, off, { true, Contents::widgets }), false },
        { "member not an object", "bottom", json(R"({"left":1,"right":{"isEnabled":true}})"), configurationOf(off, off, on), true },
        { "not JSON", std::nullopt, json("{left"), configurationOf(on, off, off), true },
        { "an array", std::nullopt, json(R"([{"isEnabled":true}])"), configurationOf(on, off, off), true },
        { "only unknown members", std::nullopt, json(R"({"top":{"isEnabled":true}})"), configurationOf(on, off, off), true },
        { "a string, not data", std::nullopt, PlistValue(std::string("{}")), configurationOf(on, off, off), true },
    };
    for (const auto& c : cases) {
        // The index of the case names its suite, so keys set by one case cannot reach the next.
        auto defaults = UserDefaults::suite(std::string("dock.config.") + std::to_string(&c - cases));
        if (c.legacy) defaults->set(EdgeAppDockConfiguration::legacyEdgeKey, *c.legacy);
        if (c.document) defaults->set(EdgeAppDockConfiguration::positionsKey, *c.document);
        bool unreadable = false;
        EXPECT_EQ(loadDockConfiguration(*defaults, &unreadable), c.expected) << c.name;
        EXPECT_EQ(unreadable, c.unreadable) << c.name;
    }
}

TEST(EdgeDockConfiguration, SavesAllThreeEdgesAsAnObjectAndLeavesTheEarlierKey) {
    auto defaults = UserDefaults::suite("dock.config.save");
    defaults->set(EdgeAppDockConfiguration::legacyEdgeKey, std::string("right"));
    // Bottom is left out on purpose: saving must still write it, with its defaults.
    EdgeAppDockConfiguration configuration { { { L, { true, Contents::widgets } }, { R, { false, Contents::recentApps } } } };
    saveDockConfiguration(configuration, *defaults);
    const auto data = defaults->data(EdgeAppDockConfiguration::positionsKey);
    ASSERT_TRUE(data);
    // Comparing parsed values keeps the test independent of member order and spacing.
    const auto written = nlohmann::json::parse(stringOf(*data));
    EXPECT_EQ(written, nlohmann::json::parse(R"({"left":{"isEnabled":true,"contents":"widgets"},
        "right":{"isEnabled":false,"contents":"recentApps"},"bottom":{"isEnabled":false,"contents":"both"}})"));
    EXPECT_EQ(defaults->string(EdgeAppDockConfiguration::legacyEdgeKey), "right");
    // The saved document names bottom although this configuration did not, so it is added before
    // comparing with what is loaded.
    configuration.positions[B] = off;
    EXPECT_EQ(loadDockConfiguration(*defaults), configuration);
}

// An enabled dock that shows apps wins, then any enabled dock, then left. With widgets alone on
// the left and both on the bottom the answer is bottom; with apps on right and bottom it is right,
// the earlier edge.
TEST(EdgeDockConfiguration, PrimaryEdgePrefersAnEnabledDockWithApps) {
    const EdgeDockPosition widgetsOnly { true, Contents::widgets };
    const std::pair<EdgeAppDockConfiguration, AppDockEdge> cases[] = {
        { configurationOf(widgetsOnly, off, on), B },
        { configurationOf(off, widgetsOnly, off), R },
        { configurationOf(off, off, off), L },
        { {}, L },
        { configurationOf(off, { true, Contents::recentApps }, on), R },
    };
    for (const auto& [configuration, edge] : cases) EXPECT_EQ(configuration.primaryEdge(), edge) << rawValue(edge);
    // The list of enabled edges disregards contents, so the left dock with widgets alone is
    // included.
    EXPECT_EQ(configurationOf(widgetsOnly, off, on).enabledEdges(), (std::vector { L, B }));
}

}
}

/*
 * Checks how the compact display layout is read from and written to the defaults, and how wide its
 * readouts are. The loading and width tests run tables of cases, while the others check single
 * values. A default layout, time on the left and battery on the right, is the yardstick
 * throughout.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/CompactDisplayLayout.hpp"

namespace tarnwick {
namespace {

// The tests write raw values under this key in the standard defaults, so it has to match the one
// that load() and save() use.
constexpr const char* key = "tarnwick.compactDisplayLayout.v1";

PlistValue list(std::initializer_list<const char*> names) {
    PlistValue::Array out;
    for (const char* n : names) out.emplace_back(n);
    return out;
}

TEST(CompactDisplayLayout, LoadsEachEarFromANameAnOlderListOrTheDefault) {
    // Each ear is judged alone: an unknown or non-compact name gives that ear its default and
    // leaves the other as it is. An empty list means an empty ear, while a list with no compact
    // kind falls back to the default. From "cpu, weather, date" the first is passed over and
    // weather is taken. A list holding a number is refused whole, even though "date" follows.
    const struct {
        const char* name;
        std::optional<PlistValue> stored;
        CompactDisplayLayout expected;
    } cases[] = {
        { "missing", std::nullopt, { EarSlot::time, EarSlot::battery } },
        { "names", PlistValue::Dictionary { { "left", "weather" }, { "right", "notifications" } },
          { EarSlot::weather, EarSlot::notifications } },
        { "kinds that are not compact", PlistValue::Dictionary { { "left", "windows" }, { "right", "wifi" } },
          { EarSlot::time, EarSlot::battery } },
        { "an unknown name", PlistValue::Dictionary { { "left", "sundial" } }, { EarSlot::time, EarSlot::battery } },
        { "an empty list shows nothing", PlistValue::Dictionary { { "right", PlistValue::Array {} } },
          { EarSlot::time, EarSlot::none } },
        { "a list: its first compact kind", PlistValue::Dictionary { { "right", list({ "cpu", "weather", "date" }) } },
          { EarSlot::time, EarSlot::weather } },
        { "a list without a compact kind", PlistValue::Dictionary { { "left", list({ "sundial", "volume" }) } },
          { EarSlot::time, EarSlot::battery } },
        { "another type", PlistValue::Dictionary { { "left", 3 }, { "right", PlistValue::Array { 1, "date" } } },
          { EarSlot::time, EarSlot::battery } },
        { "not a dictionary", PlistValue("time"), { EarSlot::time, EarSlot::battery } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        // Cleared for every case, so the "missing" row finds nothing and no row sees the value of
        // the one before.
        defaults.removeObject(key);
        if (c.stored) defaults.set(key, *c.stored);
        EXPECT_EQ(CompactDisplayLayout::load(defaults), c.expected);
    }
}

TEST(CompactDisplayLayout, SavesTheDictionaryAndSetsOnlyCompactKinds) {
    auto& defaults = UserDefaults::standard();
    const CompactDisplayLayout layout { EarSlot::date, EarSlot::none };
    layout.save(defaults);
    // Fixes the stored form: an empty ear is written as the name "none", since an absent entry
    // would load as the default.
    EXPECT_EQ(defaults.object(key), PlistValue(PlistValue::Dictionary { { "left", "date" }, { "right", "none" } }));
    EXPECT_EQ(CompactDisplayLayout::load(defaults), layout);

    const CompactDisplayLayout plain;
    // Wi-Fi is not a compact kind, so the setting is refused and the layout comes back unchanged;
    // date is accepted and replaces only the right ear.
    EXPECT_EQ(plain.setting(EarSlot::wifi, EarPosition::right), plain);
    EXPECT_EQ(plain.setting(EarSlot::date, EarPosition::right), (CompactDisplayLayout { EarSlot::time, EarSlot::date }));
    EXPECT_TRUE(plain.contains(EarSlot::battery));
    EXPECT_FALSE(plain.contains(EarSlot::date));
    // Neither cpu nor pin is compact, so both ears return to their defaults.
    EXPECT_EQ((CompactDisplayLayout { EarSlot::cpu, EarSlot::pin }).normalized(), plain);
}

TEST(CompactDisplayLayout, TheWidthRuleFollowsTheLocalesHourCycle) {
    // The time is 35 wide on a 24-hour clock and 62 on a 12-hour one. The "hours=h23" row shows
    // that an override in the locale counts, not just the region, and seconds widen even the
    // 24-hour time to 62. The battery is 35 alone and 67 with the beside flag.
    const struct {
        EarSlot slot;
        bool seconds, beside;
        const char* locale;
        double width;
    } cases[] = {
        { EarSlot::time, false, false, "de_DE", 35 },
        { EarSlot::time, false, false, "en_US", 62 },
        { EarSlot::time, false, false, "en_US@hours=h23", 35 },
        { EarSlot::time, true, false, "de_DE", 62 },
        { EarSlot::battery, false, true, "de_DE", 67 },
        { EarSlot::battery, false, false, "de_DE", 35 },
        { EarSlot::date, false, false, "de_DE", 62 },
        { EarSlot::timer, false, false, "de_DE", 62 },
        { EarSlot::weather, false, false, "de_DE", 62 },
        { EarSlot::notifications, false, false, "en_US", 35 },
        { EarSlot::none, false, false, "de_DE", 0 },
    };
    for (const auto& c : cases) {
        const CompactDisplayReadoutMetrics metrics { c.slot, c.seconds, c.beside, c.locale };
        // The slot is printed as a number with its locale, to identify the failing row.
        EXPECT_EQ(metrics.readoutWidth(), c.width) << int(c.slot) << " " << c.locale;
    }
    // The default layout is narrow in German, where both readouts are 35. The 12-hour time alone
    // makes it wide, and so does the second flag in German.
    const CompactDisplayLayout plain;
    EXPECT_FALSE(plain.needsWideLayout(false, false, "de_DE"));
    EXPECT_TRUE(plain.needsWideLayout(false, false, "en_US"));
    EXPECT_TRUE(plain.needsWideLayout(false, true, "de_DE"));

    const CompactDisplayReadoutMetrics battery { EarSlot::battery, false, true, "de_DE" };
    // The readout is 67 wide, so 100 less 13 and 67 leaves 20, and half of that is the expected
    // 10. With 60 the same sum is negative, and the inset stops at 0.
    EXPECT_EQ(battery.centeringInset(100, 13), 10);
    EXPECT_EQ(battery.centeringInset(60, 13), 0) << "never below 0";
}

}
}

/*
 * Checks the panels that open from the ear slots, from the title line and body down to the
 * formatting and drawing helpers. Most tests change the model or a service, lay a panel out
 * against a simulated platform, let the run loop settle, and then search the tree or act on it
 * with pointer events. What a panel does to the outside is read back from the simulation: device
 * writes, opened addresses, pop-up menus. The pure helpers for texts, tints and graph points are
 * called directly with boundary values. Time moves only when a test advances the loop.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/TextFormat.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/IslandContent/EarPanelView.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/IslandContent/SystemDashboardCard.hpp"
#include "Tarnwick/IslandContent/SystemStatsPanels.hpp"
#include "Tarnwick/IslandContent/VolumePanelBody.hpp"
#include "Tarnwick/IslandContent/WiFiPanelBody.hpp"
#include "Tarnwick/IslandContent/WidgetPanelBodies.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {
namespace {

using S = EarSlot;
using ui::testing::label;
using ui::testing::symbol;
using ui::testing::text;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The drawn colour's opacity, the view's own opacity with it.
double alpha(const ui::testing::Match& m) { return m.color() ? m.color()->rgba.alpha * m.opacity() : 0; }

// Adds panel helpers to the shared fixture. The fixture must outlive the views it makes, because
// the height callback captures it; the tests keep their views in local variables for that reason.
struct EarPanels : test::IslandContentFixture {
    // Puts the content in a frame of exactly the given size and offers nothing from outside, so
    // expected positions can be worked out from that size. The view is settled before it is
    // returned.
    std::unique_ptr<ui::testing::LaidOutView> panel(ui::View content, Size size = { 470, 220 }) {
        // The simulation owns the menus, so the shared pointer gets a deleter that does nothing; a
        // normal one would destroy an object it doesn't own.
        const auto menus = std::shared_ptr<platform::Menus>(&sim.menus, [](platform::Menus*) {});
        auto v = std::make_unique<ui::testing::LaidOutView>(content.frame(ui::size(size.width, size.height)), ui::ProposedSize {},
                                                            island().with<ui::MenusKey>(menus), nullptr, &loop.main());
        settle(*v);
        return v;
    }
    std::unique_ptr<ui::testing::LaidOutView> ear(S slot, Size size = { 470, 220 }) {
        // Each height the panel reports is kept in order, so a test can tell whether a report was
        // made at all.
        return panel(EarPanelView { model, slot, [this](double h) { heights.push_back(h); } }, size);
    }
    // Running the loop can change state and updating the tree can queue more work, so the two
    // alternate. Four rounds keep the number bounded even if the work never runs out.
    void settle(ui::testing::LaidOutView& v) {
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            v.root().update();
        }
    }
    static Point centre(const Rect& r) { return { r.minX() + r.width() / 2, r.minY() + r.height() / 2 }; }
    std::vector<double> heights;
};

// The container

TEST_F(EarPanels, EachSlotHasItsTitleLineAndBody) {
    // An empty title or body mark means that check is skipped for the slot, not that the text must
    // be absent. Only the windows slot is also tested for absence, further down.
    struct Case {
        S slot;
        std::optional<std::string> title;  // the title line's text, none without one
        bool symbolInTitle;
        std::optional<std::string> bodyMark;  // a text only the body draws
    };
    const Case cases[] = {
        { S::none, "EMPTY", true, "Empty slot" },
        { S::notifications, "NOTIFICATIONS", true, "Empty slot" },
        { S::pin, "PIN ISLAND", true, "Empty slot" },
        { S::windows, std::nullopt, false, std::nullopt },
        { S::memory, "MEMORY", false, "Total" },
        { S::cpu, "CPU", false, "Idle" },
        { S::network, "NETWORK", false, "Received" },
        { S::systemStats, std::nullopt, false, "RAM" },
        { S::volume, std::nullopt, false, "Output" },
        { S::wifi, std::nullopt, false, "Wi-Fi" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(title(c.slot)));
        auto v = ear(c.slot);
        if (c.title) {
            const Rect line = v->frameOf(text(*c.title));
            // With a symbol the line is leading, so its text starts within 60 points; without one
            // it is centred, and 235 is half of the 470-point panel.
            EXPECT_NEAR(line.minY(), 0, 4) << "the title line heads the panel";
            if (c.symbolInTitle) {
                EXPECT_TRUE(v->find(symbol(std::string(systemImage(c.slot)))));
                EXPECT_LT(line.minX(), 60) << "after the symbol, leading";
            } else {
                EXPECT_NEAR(line.minX() + line.width() / 2, 235, 1) << "centred across the panel";
            }
        }
        if (c.bodyMark) {
            EXPECT_TRUE(v->find(text(*c.bodyMark)));
        }
        if (c.slot == S::windows) {
            EXPECT_TRUE(!v->find(text("WINDOWS")) && !v->find(symbol("minus.circle"))) << "an empty panel";
        }
    }
}

// Centring is decided by the slot: the clock and date readouts are centred, volume is not. The
// empty message also lands at 235, but by centring itself in a body that starts at the top leading
// corner.
TEST_F(EarPanels, TheClockPanelIsCentredAndTheOthersStartTopLeading) {
    EXPECT_TRUE(EarPanelView::isCentred(S::time));
    EXPECT_TRUE(EarPanelView::isCentred(S::weekdayAndDate));
    EXPECT_FALSE(EarPanelView::isCentred(S::volume));
    auto empty = ear(S::none);
    const Rect message = empty->frameOf(text("Empty slot"));
    EXPECT_NEAR(message.minX() + message.width() / 2, 235, 1) << "the empty state centres itself in the body";
    auto volume = ear(S::volume);
    EXPECT_LT(volume->frameOf(symbol("speaker.wave.2.fill")).minY(), 30);
}

// The request belongs to the appearance, not to time: after the panel opens, 60 seconds pass and
// the count must still have gone up by one only. A new view is made in each round, so the second
// showing brings it to two.
TEST_F(EarPanels, TheWeatherPanelAsksForOneStaleCheckEachTimeItIsShown) {
    const int before = model->weather->refreshRequests();
    for (int shown = 1; shown <= 2; ++shown) {
        auto v = ear(S::weather);
        loop.advance(60);
        v->root().update();
        EXPECT_EQ(model->weather->refreshRequests(), before + shown);
    }
}

// The volume panel

TEST_F(EarPanels, TheVolumeRoundsHalvesAwayFromZeroAndShowsADashForNoNumber) {
    // The fraction is turned into whole percent: 0.426 is 42.6 and shows 43%, 0.424 shows 42%. NaN
    // has no percent to show and gives an em dash.
    const std::pair<float, const char*> cases[] = { { 0.426f, "43%" }, { 0.424f, "42%" }, { 0.0f, "0%" }, { 1.0f, "100%" },
                                                    { std::numeric_limits<float>::quiet_NaN(), "\u2014" } };
    for (const auto& [volume, shown] : cases) {
        model->volume = volume;
        auto v = ear(S::volume);
        EXPECT_TRUE(v->find(text(shown))) << shown;
    }
}

// The button names what a click will do and the badge shows the present state, so while muted the
// slashed speaker is in the badge and the sounding one on the button.
TEST_F(EarPanels, MutedTheBadgeButtonAndSliderSayUnmute) {
    model->isMuted = true;
    auto v = ear(S::volume);
    EXPECT_TRUE(v->find(text("Unmute")));
    const auto badge = v->findAll(symbol("speaker.slash.fill"));
    ASSERT_FALSE(badge.empty());
    EXPECT_NEAR(alpha(badge.front()), 0.52, 0.01) << "the badge at the primary colour's 0.52";
    EXPECT_TRUE(v->find(symbol("speaker.wave.2.fill"))) << "the button's symbol";
    model->isMuted = false;
    // The view already on show is settled again instead of being built anew, so the change of mute
    // has to reach an open panel.
    settle(*v);
    EXPECT_TRUE(v->find(text("Mute")));
    EXPECT_EQ(v->get(symbol("speaker.wave.2.fill")).color(), std::optional(PanelPalette::blue()));
}

// Gives the audio service an output device and reads the audit log in steps. The audit log and the
// defaults are shared by the process, so the fixture skips entries that were there before it and
// removes the switch afterwards.
struct VolumeAuditing : EarPanels {
    void SetUp() override {
        speakers = sim.audioOutputs.add("Speakers", 0.5f);
        // Makes the service pick up the device just added, so that later mute and volume writes
        // carry its identifier.
        model->audio->switchOutputDevice();
    }
    void TearDown() override { UserDefaults::standard().removeObject(VolumeAudit::enabledKey); }
    // Returns only the entries added since the last call and moves the mark to the end. The start
    // is held to the log's size, so a log that has become shorter gives an empty list, not an
    // iterator past its end.
    std::vector<std::string> newEntries() {
        auto all = VolumeAudit::shared().entries();
        std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }
    platform::AudioOutputDevice speakers;
    // Set while the fixture is constructed, before SetUp runs, so entries caused by choosing the
    // device still count as new until a test reads them away.
    std::size_t seen { VolumeAudit::shared().entries().size() };
};

// The round with the audit on runs first. In the second round the detector therefore still holds
// an intent time, and the test can show that it stays unchanged while the audit is off. The device
// is written in both rounds.
TEST_F(VolumeAuditing, TheMuteButtonAndSliderMarkAnIntentOnlyWhileTheAuditIsOn) {
    for (const bool enabled : { true, false }) {
        SCOPED_TRACE(enabled);
        UserDefaults::standard().set(VolumeAudit::enabledKey, enabled);
        model->volume = 0.5f;
        auto v = ear(S::volume);
        (void)newEntries();
        // Moves the clock on, so a new intent can't have the same time as an older one. The time
        // is read just before the click, and the loop isn't advanced in between, so the recorded
        // intent must equal it exactly.
        loop.advance(3);
        const double uptime = RunLoop::main().uptime();
        const auto intentBefore = VolumeAudit::shared().detector().lastIntentAt;

        // The button's caption follows the model, but the click must reverse what the device
        // reports, so that state is read before the click.
        const bool wasMuted = *model->audio->readOutputMute();
        v->click(text(model->isMuted.get() ? "Unmute" : "Mute"));
        ASSERT_FALSE(sim.audioOutputs.muteWrites.empty());
        EXPECT_EQ(sim.audioOutputs.muteWrites.back(), (std::pair { speakers.identifier, !wasMuted })) << "the opposite of the device";
        auto entries = newEntries();
        if (enabled) {
            ASSERT_GE(entries.size(), 1u) << "the intent first, then the service's own write";
            // The time is padded to 11 characters with three decimals, as in the log, so the
            // search covers time, kind and detail in one piece.
            EXPECT_NE(entries[0].find(formatted("%11.3f", uptime) + "  tile-action    ear panel mute button"), std::string::npos) << entries[0];
            EXPECT_EQ(VolumeAudit::shared().detector().lastIntentAt, uptime);
        } else {
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(VolumeAudit::shared().detector().lastIntentAt, intentBefore);
        }

        // Calls the slider's handler directly, without pointer events, so the ratio in the log is
        // exactly 0.25. The device gets the write at once while the model keeps 0.5, since the
        // panel doesn't set the published volume itself.
        VolumePanelBody { model }.slide(0.25);
        EXPECT_EQ(sim.audioOutputs.volumeWrites.back(), (std::pair { speakers.identifier, 0.25f }));
        EXPECT_EQ(model->volume.get(), 0.5f) << "the published volume follows the service, never the panel";
        entries = newEntries();
        if (enabled) {
            ASSERT_EQ(entries.size(), 2u) << "the slider's intent, then the service's write";
            EXPECT_NE(entries[0].find("panel-slider   drag ratio 0.25"), std::string::npos) << entries[0];
            EXPECT_NE(entries[1].find("write"), std::string::npos);
        } else {
            EXPECT_TRUE(entries.empty());
        }
    }
    // The detail keeps at least one decimal, so a full drag reads 1.0 and not 1.
    EXPECT_EQ(VolumePanelBody::sliderDetail(0.1), "drag ratio 0.1");
    EXPECT_EQ(VolumePanelBody::sliderDetail(1), "drag ratio 1.0");
}

// Takes the whole path from pointer to device. The coordinates hold only at scale 1, which is why
// that is asserted before anything is laid out.
TEST_F(VolumeAuditing, DraggingTheSliderSetsTheOutputVolume) {
    ASSERT_EQ(presentation->effectiveScale(), 1);
    auto v = ear(S::volume);
    // Padding 12, the 36-point level line, 10 of spacing, then the slider's 10-point row across 446 points.
    const double y = 12 + 36 + 10 + 5, x = 12 + 446 * 0.75;
    // The row is 470 - 2 × 12 = 446 points wide, so the press lands at 12 + 334.5 = 346.5. The
    // drag adds one point, about 0.002 of the volume, well within the tolerance of 0.02.
    v->down({ x, y });
    v->drag({ x + 1, y });
    v->up({ x + 1, y });
    ASSERT_FALSE(sim.audioOutputs.volumeWrites.empty());
    EXPECT_NEAR(sim.audioOutputs.volumeWrites.back().second, 0.75, 0.02);
}

// The name must keep to 210 - 18 - 10 = 182 points. The height is checked too, because a wrapped
// name could meet the width limit and still push the controls down.
TEST_F(EarPanels, ALongOutputNameStaysOnOneLineInsideTheControl) {
    model->outputDeviceName = "A very long output device name that goes on and on past any control";
    auto v = ear(S::volume);
    const auto name = v->get(text(model->outputDeviceName.get()));
    EXPECT_LE(name.frame().width(), 210 - 18 - 10);
    EXPECT_LT(name.frame().height(), 20) << "one line";
}

// Controls, the battery panel and the settings addresses

TEST_F(EarPanels, HoverBrightensTheCommandAndLinkButtons) {
    // This input helper has a loop of its own, so hover is delivered by running that loop and
    // updating its tree; the fixture's loop plays no part.
    ui::testing::Input command(ui::View(PanelCommandButton { "Mute", "speaker.slash.fill", PanelPalette::coral(), [] {} })
                                   .frame(ui::size(100, 30)),
                               { 100, 30 });
    EXPECT_NEAR(alpha(command.get(text("Mute"))), 0.84, 0.01);
    command.move({ 50, 15 });
    command.loop.runUntilIdle();
    command.root().update();
    EXPECT_NEAR(alpha(command.get(text("Mute"))), 1.0, 0.01);
    // The point lies outside the 100 × 30 button, so the pointer has left and the resting opacity
    // must return.
    command.move({ 150, 60 });
    command.loop.runUntilIdle();
    command.root().update();
    EXPECT_NEAR(alpha(command.get(text("Mute"))), 0.84, 0.01);

    // The title isn't drawn, so the button is found by its symbol, and the pointer is aimed at the
    // middle of that symbol's frame.
    ui::testing::Input link(ui::View(PanelLinkButton { "Rescan", "arrow.clockwise", [] {} }), { 40, 30 });
    EXPECT_FALSE(link.find(text("Rescan"))) << "only the symbol is drawn";
    EXPECT_NEAR(alpha(link.get(symbol("arrow.clockwise"))), 0.78, 0.01);
    link.move(centre(link.frameOf(symbol("arrow.clockwise"))));
    link.loop.runUntilIdle();
    link.root().update();
    EXPECT_NEAR(alpha(link.get(symbol("arrow.clockwise"))), 1.0, 0.01);
}

// The side is 30, and 30 × 0.42 gives a symbol size of 12.6.
TEST_F(EarPanels, ABadgeDrawsItsSymbolAtFortyTwoHundredthsOfItsSide) {
    auto v = panel(ui::View(PanelIconBadge { "bolt.fill", PanelPalette::amber(), 30 }), { 30, 30 });
    const auto glyph = v->get(symbol("bolt.fill"));
    ASSERT_TRUE(glyph.font());
    EXPECT_NEAR(glyph.font()->size, 12.6, 1e-9);
}

TEST_F(EarPanels, SettingsLinksOpenTheirPanesThroughTheWorkspace) {
    // Gives the last address opened, or an empty text if there is none, so a click that opens
    // nothing fails the comparison instead of reading from an empty list.
    auto opened = [&] { return sim.workspace.openedURLs().empty() ? std::string() : sim.workspace.openedURLs().back(); };
    auto volume = ear(S::volume);
    volume->click(symbol("gearshape"));
    EXPECT_EQ(opened(), "x-apple.systempreferences:com.apple.Sound-Settings.extension");

    // The answer is queued before the right click, because the simulated menu takes it when it
    // pops up. The battery panel reaches its settings through that menu, while the other two use
    // something drawn in the panel.
    sim.menus.answerNextPopUp({ { "Battery Settings" } });
    auto battery = ear(S::battery, { 470, 156 });
    battery->rightClick({ 235, 70 });
    settle(*battery);
    ASSERT_FALSE(sim.menus.popUps().empty());
    EXPECT_EQ(opened(), "x-apple.systempreferences:com.apple.Battery-Settings.extension");

    auto bluetooth = ear(S::bluetooth, { 470, 425 });
    bluetooth->click(text("Bluetooth Settings…"));
    EXPECT_EQ(opened(), "x-apple.systempreferences:com.apple.BluetoothSettings");
    EXPECT_FALSE(heights.empty()) << "the menu reports its height";

    const auto before = sim.workspace.openedURLs().size();
    // The space and the line break keep this text from forming an address. The count is compared,
    // since the last address alone wouldn't reveal that the same one had been opened again.
    openSystemSettingsPane("not a pane\n");
    EXPECT_EQ(sim.workspace.openedURLs().size(), before) << "an address that cannot be formed opens nothing";
}

TEST_F(EarPanels, TheSimRecordsEveryPanelsSettingsAddressAsFormed) {
    // The desktop refuses these addresses (it has no opener for them); the Sim keeps each one, in order,
    // so what the panels hand over can be read back.
    const std::pair<const char*, const char*> panes[] = {
        { VolumePanelBody::soundSettingsPane, "x-apple.systempreferences:com.apple.Sound-Settings.extension" },
        { WiFiPanelBody::settingsPane, "x-apple.systempreferences:com.apple.wifi-settings-extension" },
        { WiFiPanelBody::locationPane, "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices" },
        { BluetoothPanelBody::settingsPane, "x-apple.systempreferences:com.apple.BluetoothSettings" },
        { BluetoothPanelBody::privacyPane, "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth" },
        { BatteryPanelBody::settingsPane, "x-apple.systempreferences:com.apple.Battery-Settings.extension" },
    };
    // Starts from what the workspace already holds, so the comparison covers the whole record:
    // each address once, in order, with nothing added between.
    std::vector<std::string> expected = sim.workspace.openedURLs();
    for (const auto& [pane, address] : panes) {
        openSystemSettingsPane(pane);
        expected.push_back(address);
    }
    EXPECT_EQ(sim.workspace.openedURLs(), expected);

    // A workspace that refuses an address keeps no record of it.
    sim.workspace.refuseOpening(panes[0].second);
    openSystemSettingsPane(panes[0].first);
    EXPECT_EQ(sim.workspace.openedURLs(), expected);
}

// Statistics

TEST(StatisticsTexts, PercentGigabyteAndRateTexts) {
    using P = SystemStatsPanelBody;
    const std::pair<std::optional<double>, const char*> percents[] = {
        { std::nullopt, "\u2014" }, { nan, "\u2014" }, { inf, "\u2014" }, { 0.125, "13%" }, { 0.004, "0%" }, { 1.0, "100%" },
        { 0.456, "46%" },          { 1.3, "100%" },   { -0.2, "0%" },    { 0.995, "100%" }, { 0.005, "1%" }, { 0.0049, "0%" },
    };
    for (const auto& [f, t] : percents) EXPECT_EQ(P::percentText(f), t) << (f ? *f : -1);
    EXPECT_EQ(P::loadPercentText(nan), "0%");
    EXPECT_EQ(P::idlePercentText(nan), "100%");
    EXPECT_EQ(P::idlePercentText(-0.1), "100%");
    EXPECT_EQ(P::idlePercentText(1.2), "0%");
    EXPECT_EQ(P::idlePercentText(0.255), "75%");

    // A gigabyte here is 2^30 bytes, and the decimal is dropped from ten upwards. That choice is
    // made before rounding, so one byte less than ten still shows a decimal and reads 10.0 GB.
    const std::pair<std::uint64_t, const char*> gigabytes[] = {
        { 10'737'418'240ull, "10 GB" }, { 10'737'418'239ull, "10.0 GB" }, { 0, "0.0 GB" }, { 8ull << 30, "8.0 GB" }, { 16ull << 30, "16 GB" },
    };
    for (const auto& [b, t] : gigabytes) EXPECT_EQ(P::gigabytesText(b), t) << b;

    struct Rate {
        double rate;
        const char* full;
        const char* compact;
    };
    // The compact form leaves out the space and the "/s", and a rate with nothing to show becomes
    // a bare 0. As the unit is chosen before rounding, 999'999 gives 1000KB.
    const Rate rates[] = { { 999, "0 KB/s", "0" },         { 0, "0 KB/s", "0" },          { -5, "0 KB/s", "0" },
                           { nan, "0 KB/s", "0" },         { inf, "0 KB/s", "0" },        { 1000, "1 KB/s", "1KB" },
                           { 999'999, "1000 KB/s", "1000KB" }, { 1'000'000, "1.0 MB/s", "1.0MB" } };
    for (const auto& r : rates) {
        EXPECT_EQ(P::rateText(r.rate, false), r.full) << r.rate;
        EXPECT_EQ(P::rateText(r.rate, true), r.compact) << r.rate;
    }
}

// The CPU limits are exclusive: 0.85 is still amber and 0.6 still blue, and only above them does
// the colour change. A load of 1.4 counts as high, but infinity and NaN are treated as no reading
// and give blue, so a broken sample doesn't raise an alarm.
TEST(StatisticsTexts, TintsAndGaugeFractionsAtTheThresholds) {
    using P = SystemStatsPanelBody;
    const std::pair<double, ui::Color> cpu[] = { { 0.86, PanelPalette::coral() }, { 0.8501, PanelPalette::coral() },
                                                 { 0.85, PanelPalette::amber() }, { 0.61, PanelPalette::amber() },
                                                 { 0.6, PanelPalette::blue() },   { 1.4, PanelPalette::coral() },
                                                 { inf, PanelPalette::blue() },   { nan, PanelPalette::blue() } };
    for (const auto& [u, c] : cpu) EXPECT_EQ(P::cpuTint(u), c) << u;
    EXPECT_EQ(P::memoryTint(0.6), PanelPalette::green());
    EXPECT_EQ(P::memoryTint(0.7), PanelPalette::amber());
    EXPECT_EQ(P::memoryTint(1), PanelPalette::coral());
    // A gauge needs a number it can draw, so NaN and a missing value become 0, where the matching
    // text shows a dash.
    EXPECT_EQ(P::gaugeFraction(-0.3), 0);
    EXPECT_EQ(P::gaugeFraction(1.2), 1);
    EXPECT_EQ(P::gaugeFraction(nan), 0);
    EXPECT_EQ(P::gaugeFraction(std::nullopt), 0);
}

// Reaches the service the model holds, so values written here are the ones the panels read.
struct StatisticsPanels : EarPanels {
    SystemStatsService& stats() { return *model->systemStats; }
};

// Walks one service through several states, and each detail is fetched again after a change,
// because it is a result worked out at the call. The steps build on each other: the memory part
// first lowers the free amount to nothing, then takes away the total.
TEST_F(StatisticsPanels, EachMetricsDetailFollowsTheServiceValues) {
    using Card = SystemDashboardCard;
    stats().cpuUsage = 0.37;
    stats().cpuSystemUsage = 0.12;
    stats().cpuUserUsage = 0.25;
    stats().memoryTotal = 16ull << 30;
    stats().memoryUsed = 12ull << 30;
    stats().networkDownBytesPerSec = 0;
    stats().networkUpBytesPerSec = 2'500'000;
    stats().networkSamples = std::vector<NetworkSample> { { 100, 5 }, { 2000, 10 } };

    auto cpu = SystemStatsPanelBody::metricDetail(S::cpu, stats());
    EXPECT_EQ(cpu.value, "37%");
    // Idle is derived, not stored: 1 - 0.37 gives 63%, whatever the system and user shares are.
    EXPECT_EQ(cpu.rows, (Card::Rows { { "System", "12%" }, { "User", "25%" }, { "Idle", "63%" } }));
    EXPECT_EQ(cpu.visual, Card::Visual(Card::Ring { 0.37 }));
    EXPECT_EQ(cpu.tint, ui::ShapeStyle(PanelPalette::blue()));

    auto gpu = SystemStatsPanelBody::metricDetail(S::gpu, stats());
    EXPECT_EQ(gpu.value, "\u2014") << "no GPU statistics";
    EXPECT_EQ(gpu.rows, (Card::Rows { { "Usage", "\u2014" }, { "Render", "\u2014" }, { "Tiler", "\u2014" } }));
    EXPECT_EQ(gpu.visual, Card::Visual(Card::Arc { 0 }));
    // Only two of the three GPU values are given, and the tiler keeps its dash: a missing value is
    // not shown as 0%.
    stats().gpuUsage = 0.9;
    stats().gpuRendererUsage = 0.5;
    gpu = SystemStatsPanelBody::metricDetail(S::gpu, stats());
    EXPECT_EQ(gpu.rows, (Card::Rows { { "Usage", "90%" }, { "Render", "50%" }, { "Tiler", "\u2014" } }));
    EXPECT_EQ(gpu.tint, ui::ShapeStyle(SystemStatsPanelBody::gpuColor())) << "whatever the load";

    auto memory = SystemStatsPanelBody::metricDetail(S::memory, stats());
    EXPECT_EQ(memory.title, "RAM");
    EXPECT_EQ(memory.value, "75%");
    EXPECT_EQ(memory.rows, (Card::Rows { { "Used", "12 GB" }, { "Free", "4.0 GB" }, { "Total", "16 GB" } }));
    EXPECT_EQ(memory.tint, ui::ShapeStyle(PanelPalette::amber()));
    // Uses 20 GB of 16. The share stops at 100% and the free row at zero, though the difference is
    // -4 GB.
    stats().memoryUsed = 20ull << 30;
    memory = SystemStatsPanelBody::metricDetail(S::memory, stats());
    EXPECT_EQ(memory.value, "100%");
    EXPECT_EQ(memory.rows[1].second, "0.0 GB") << "never negative";
    EXPECT_EQ(memory.tint, ui::ShapeStyle(PanelPalette::coral()));
    // With a total of zero there is nothing to divide by, so the share is taken as 0, and the tint
    // falls back to green although memory is still reported as used.
    stats().memoryTotal = 0;
    memory = SystemStatsPanelBody::metricDetail(S::memory, stats());
    EXPECT_EQ(memory.value, "0%");
    EXPECT_EQ(memory.visual, Card::Visual(Card::Ring { 0 }));
    EXPECT_EQ(memory.tint, ui::ShapeStyle(PanelPalette::green()));

    auto network = SystemStatsPanelBody::metricDetail(S::network, stats());
    // The headline is the received rate: it reads 0 while 2.5 MB/s are being sent.
    EXPECT_EQ(network.value, "0") << "a zero rate's compact text, as on the overview card";
    EXPECT_EQ(network.rows, (Card::Rows { { "Received", "0 KB/s" }, { "Sent", "2.5 MB/s" } }));
    EXPECT_EQ(network.visual, Card::Visual(Card::Network { stats().networkSamples.get() }));

    // The NaN must not get through to the ring: text, idle row and drawn fraction all take it as a
    // load of 0.
    stats().cpuUsage = nan;
    cpu = SystemStatsPanelBody::metricDetail(S::cpu, stats());
    EXPECT_EQ(cpu.value, "0%");
    EXPECT_EQ(cpu.rows[2].second, "100%");
    EXPECT_EQ(cpu.visual, Card::Visual(Card::Ring { 0 }));

    // A slot without statistics still gives a usable detail, with the slot's own icon, an empty
    // title, no rows and a neutral tint.
    auto other = SystemStatsPanelBody::metricDetail(S::battery, stats());
    EXPECT_EQ(other.title, "");
    EXPECT_EQ(other.icon, systemImage(S::battery));
    EXPECT_TRUE(other.rows.empty());
    EXPECT_EQ(SystemStatsPanelBody::metricTint(S::battery, stats()), ui::ShapeStyle(ui::primary.opacity(0.8)));
}

// The two arrangements are told apart by position: in one row the first and last card share a top
// edge, in two rows RAM stands under CPU at the same leading edge, more than 80 points lower.
TEST_F(StatisticsPanels, TheOverviewLaysFourCardsInOneRowOrTwoByTwo) {
    using Layout = IslandViewModelSettings::TileGridLayout;
    EXPECT_EQ(SystemStatsCombinedPanelBody::columnCount(Layout::oneRow), 4);
    EXPECT_EQ(SystemStatsCombinedPanelBody::columnCount(Layout::twoRows), 2);
    for (const auto layout : { Layout::oneRow, Layout::twoRows }) {
        auto v = panel(SystemStatsCombinedPanelBody::grid(model, layout, 1), { 470, 220 });
        const Rect cpu = v->frameOf(text("CPU")), gpu = v->frameOf(text("GPU")), ram = v->frameOf(text("RAM")),
                   net = v->frameOf(text("Network"));
        if (layout == Layout::oneRow) {
            EXPECT_EQ(cpu.minY(), net.minY());
            EXPECT_LT(cpu.minX(), gpu.minX());
            EXPECT_LT(ram.minX(), net.minX());
        } else {
            EXPECT_EQ(cpu.minY(), gpu.minY());
            EXPECT_GT(ram.minY(), cpu.minY() + 80) << "a second row";
            EXPECT_EQ(ram.minX(), cpu.minX());
        }
    }
    // The real panel takes its arrangement from the model, so only the presence of a card is
    // checked here, not its place.
    auto overview = ear(S::systemStats);
    EXPECT_TRUE(overview->find(text("Network"))) << "the view model's layout";
}

// A sample builds again only the cards whose values it changed: the CPU's alone evaluates the grid and the CPU card,
// not the other three cards nor the network graph.
TEST_F(StatisticsPanels, ASampleOfOneMetricBuildsItsCardAlone) {
    // Two samples are needed for a graph with a line in it; they are set before the panel is
    // built, so they don't count as a change later on.
    stats().networkSamples = std::vector<NetworkSample> { { 2000, 500 }, { 4000, 800 } };
    auto v = panel(SystemStatsCombinedPanelBody::grid(model, IslandViewModelSettings::TileGridLayout::oneRow, 1), { 470, 220 });
    // Taken after the panel has settled, so the evaluations of the first build stay out of the
    // difference.
    const int bodies = v->root().bodyEvaluations();
    stats().cpuUsage = 0.41;
    loop.runUntilIdle();
    EXPECT_EQ(v->root().bodyEvaluations() - bodies, 2);
    EXPECT_TRUE(v->find(text("41%")));
}

// Closing is the end of the inner scope, which destroys the view. The 30 seconds after opening and
// again after closing give a delayed change of the cadence time to show itself.
TEST_F(StatisticsPanels, OpeningAndClosingAPanelLeavesTheSamplingAsItWas) {
    const auto cadence = stats().cadence();
    {
        auto v = ear(S::cpu);
        loop.advance(30);
        EXPECT_EQ(stats().cadence(), cadence);
    }
    loop.advance(30);
    EXPECT_EQ(stats().cadence(), cadence);
}

// The dashboard card

TEST(DashboardCard, RingAndArcTrimsCapTheFraction) {
    using Card = SystemDashboardCard;
    EXPECT_EQ(Card::ringTrim(0), (std::pair { 0.0, 0.0 }));
    EXPECT_EQ(Card::ringTrim(1), (std::pair { 0.0, 1.0 }));
    EXPECT_EQ(Card::ringTrim(1.7), (std::pair { 0.0, 1.0 }));
    EXPECT_EQ(Card::arcTrim(0), (std::pair { 0.12, 0.12 }));
    EXPECT_DOUBLE_EQ(Card::arcTrim(1).second, 0.88);
    EXPECT_DOUBLE_EQ(Card::arcTrim(0.5).second, 0.5);
}

// Fewer than two samples are replaced by two zero ones, which draw a flat line. The divisor is the
// highest rate of either direction but at least 1000, so a peak of 999 is not stretched to full
// height.
TEST(DashboardCard, TheGraphScalesToAThousandOrThePeakAndLiesFlatWithoutTwoSamples) {
    using G = NetworkActivityGraph;
    EXPECT_EQ(G::plotted({}), (std::vector<NetworkSample> { {}, {} }));
    EXPECT_EQ(G::plotted({ { 5000, 1 } }), (std::vector<NetworkSample> { {}, {} }));
    EXPECT_EQ(G::divisor({ { 500, 20 }, { 900, 999 } }), 1000);
    EXPECT_EQ(G::divisor({ { 500, 20 }, { 900, 4000 } }), 4000);
    // 96 × 72: a zero point 1 above the bottom, full scale 2 below the top, 500 of 1000 half way.
    EXPECT_EQ(G::point(0, 2, 0, 1000, 96, 72), (Point { 0, 71 }));
    EXPECT_EQ(G::point(1, 2, 4000, 4000, 96, 72), (Point { 96, 2 }));
    // The second of three points is half way across, 48 of 96. The usable height is 72 - 3 = 69,
    // so half scale gives 72 - 34.5 - 1 = 36.5.
    EXPECT_EQ(G::point(1, 3, 500, 1000, 96, 72), (Point { 48, 72 - 0.5 * 69 - 1 }));
    EXPECT_EQ(G::point(2, 3, nan, 1000, 96, 72), (Point { 96, 71 }));
    EXPECT_EQ(G::point(0, 3, 9e9, 1000, 96, 72).y, 2) << "clamped to full scale";
}

// The value is multiplied by the factor, rounded to whole device pixels and turned back into
// points; factor 1 returns it untouched. For 10 × 1.25 = 12.5 there are 25 whole pixels, so
// nothing moves. The last case has 0.25 of a pixel, which would round to nothing, and is raised to
// one.
TEST(DashboardCard, StrokesSnapToDevicePixelsAwayFromFactorOne) {
    EXPECT_EQ(panelPixelAligned(1.5, 1, 2), 1.5);
    EXPECT_EQ(panelPixelAligned(10, 1.25, 2), 12.5);
    EXPECT_EQ(panelPixelAligned(1.5, 1.1, 2), 1.5);  // 3.3 px → 3
    EXPECT_EQ(panelPixelAligned(0.2, 1.25, 1), 1) << "never thinner than a pixel";
}

TEST_F(EarPanels, CompactCardsHaveATitleRowAndCentreTheirGaugeExpandedOnesPutRowsBeside) {
    using Card = SystemDashboardCard;
    // The compact card draws its own title and centres the value at 60, half of its 120 points.
    // The expanded one leaves the title out, keeps the gauge within the first 100 points and
    // starts its rows beyond them.
    auto compact = panel(ui::View(Card { "CPU", "cpu", PanelPalette::blue(), "37%", Card::Ring { 0.37 }, {}, false, false }), { 120, 132 });
    EXPECT_TRUE(compact->find(text("CPU")));
    const Rect value = compact->frameOf(text("37%"));
    EXPECT_NEAR(value.minX() + value.width() / 2, 60, 1);
    auto expanded = panel(ui::View(Card { "CPU", "cpu", PanelPalette::blue(), "37%", Card::Ring { 0.37 },
                                          { { "System", "12%" } }, true, true }),
                          { 440, 140 });
    EXPECT_FALSE(expanded->find(text("CPU"))) << "the panel's title is the container's";
    EXPECT_LT(expanded->frameOf(text("37%")).minX(), 100) << "the gauge at the leading edge";
    EXPECT_GT(expanded->frameOf(text("System")).minX(), 100);
}

}
}

/*
 * Drives the island model's countdown through starting, pausing, running out, ringing and
 * cancelling, and checks how its presets are loaded and saved. A virtual run loop supplies the
 * time and a simulated machine records the sounds, so durations are exact and nothing waits. The
 * fixture's tick moves the loop on, runs the countdown check and then publishes the time; where a
 * test calls loop.advance alone, no countdown check runs, but timers on the loop, such as the
 * chime, still fire. The preset tests go through the shared standard UserDefaults store, and a
 * model reads its presets from there when it is constructed.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;
using Presets = std::vector<std::int64_t>;
constexpr const char* presetsKey = "tarnwick.timerPresets.v1";

UserDefaults& store() { return UserDefaults::standard(); }

// Matches on the prefix alone, so whatever follows "tarnwick.timerPresets.v1.unreadable-" does not
// matter to the tests.
std::vector<std::string> keptAside(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& [k, v] : store().dictionaryRepresentation())
        if (k.starts_with(key + ".unreadable-")) out.push_back(k);
    return out;
}

// Member order counts: sim is built on loop, and the model comes after both. Destruction runs the
// other way round, so the model is gone before the loop and the machine.
struct Countdown : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<Model> owned = std::make_unique<Model>();
    // Refers into owned, so it must not be touched after owned.reset().
    Model& model = *owned;

    // Stands in for the clock area's 1 s tick: the countdown's check first, then the published time.
    void tick(int seconds = 1) {
        // One step per second instead of a single jump, so that the countdown check runs at every
        // second and not just once at the end.
        for (int i = 0; i < seconds; ++i) {
            loop.advance(1);
            model.tickTimer();
            model.clock.now = Date::now();
        }
    }
    // Sound names in the order in which they were played.
    const std::vector<std::string>& played() const { return sim.sounds.played; }
};

TEST_F(Countdown, StartingShowsTheWholeDurationAtOnceAndAnnouncesIt) {
    // Moves the date after the model was built, which leaves its published clock behind. The
    // ASSERT_NE below makes sure of that; otherwise the later check that starting refreshes the
    // clock would prove nothing.
    loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
    const Date now = Date::now();
    ASSERT_NE(model.clock.now.get(), now);

    model.startTimer(25);

    ASSERT_EQ(model.activities->size(), 1u);
    // 25 min are 1500 s: the end lies that far ahead, and the remainder holds the full length
    // although nothing is paused.
    EXPECT_EQ(model.activities->front().timer, (TimerActivityState { now.addingTimeInterval(1500), false, 1500, 1500 }));
    EXPECT_EQ(model.primaryTimerActivity(), model.timerActivity);
    EXPECT_EQ(model.clock.now.get(), now) << "every readout shows the full duration at once";
    EXPECT_EQ(model.timerReadoutText(), "25:00");
    EXPECT_TRUE(model.hasTimerActivity());
    ASSERT_TRUE(model.activeEvent.get());
    const auto& event = *model.activeEvent.get();
    EXPECT_EQ(event.systemImage, "timer");
    EXPECT_EQ(event.title, "Timer Started");
    EXPECT_EQ(event.detail, "25 min");
    EXPECT_EQ(event.tint, IslandEvent::Tint::amber);
    EXPECT_EQ(event.duration, 1.8);
    EXPECT_FALSE(event.level || event.progressStart || event.progressEstimate);
    // The announcement clears itself once its own 1.8 s have passed on the loop, without any tick.
    loop.advance(1.8);
    EXPECT_FALSE(model.activeEvent.get());
}

// Hours appear just for positive multiples of 60: 120 gives "2 hrs", while 90 stays in minutes. 0
// and -60 also divide by 60 without a remainder but keep the minutes form.
TEST(CountdownEvent, SaysMinutesUnlessTheDurationIsWholeHours) {
    const std::pair<std::int64_t, const char*> cases[] = {
        { 25, "25 min" }, { 59, "59 min" }, { 60, "1 hr" }, { 90, "90 min" }, { 120, "2 hrs" },
        { 180, "3 hrs" }, { 0, "0 min" }, { -3, "-3 min" }, { -60, "-60 min" },
    };
    for (const auto& [minutes, detail] : cases) {
        EXPECT_EQ(Model::timerStartedEvent(minutes).detail, detail) << minutes;
    }
    // Two announcements with the same text still have different ids.
    EXPECT_NE(Model::timerStartedEvent(5).id, Model::timerStartedEvent(5).id);
}

// Multiplying the largest 64-bit value by 60 would overflow, so the clamp has to come first. It is
// symmetric, from -limit to limit, and the announcement shows the clamped minutes as well.
TEST_F(Countdown, MinutesAreClampedBeforeTheyBecomeSeconds) {
    constexpr auto limit = Model::maximumTimerMinutes;
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        { std::numeric_limits<std::int64_t>::max(), limit },
        { std::numeric_limits<std::int64_t>::min(), -limit },
        { limit + 1, limit },
        { 90, 90 },
    };
    for (const auto& [asked, used] : cases) {
        model.startTimer(asked);
        ASSERT_TRUE(model.timerActivity);
        EXPECT_EQ(model.timerActivity->totalDuration, double(used) * 60) << asked;
        EXPECT_EQ(model.activeEvent.get()->detail, Model::timerStartedEvent(used).detail) << asked;
    }
    model.startTimer(std::numeric_limits<std::int64_t>::max());
    // Long countdowns are not split into hours: the minutes part simply grows.
    EXPECT_EQ(model.timerReadoutText(), std::to_string(limit) + ":00");
}

TEST_F(Countdown, APauseKeepsTheRemainderAndResumingMovesTheEndLater) {
    model.startTimer(25);
    const Date firstEnd = model.timerActivity->endsAt;
    // 746 ticks leave 754 s, which is 12 × 60 + 34.
    tick(1500 - 754);  // 12:34 left
    model.toggleTimerPause();
    EXPECT_TRUE(model.timerActivity->paused);
    EXPECT_EQ(model.timerActivity->pausedRemaining, 754);
    EXPECT_EQ(model.activities->front().timer, *model.timerActivity);
    EXPECT_EQ(model.timerReadoutText(), "12:34");

    tick(60);
    EXPECT_EQ(model.timerReadoutText(), "12:34") << "the island clock moved on";
    EXPECT_TRUE(model.timerActivity) << "a paused countdown never ends by itself";

    // Half a second without a tick leaves the published clock behind the real time when the
    // countdown resumes.
    loop.advance(0.5);
    model.toggleTimerPause();
    EXPECT_FALSE(model.timerActivity->paused);
    // The end moves by the whole pause, 60 ticks plus the 0.5 s.
    EXPECT_EQ(model.timerActivity->endsAt, firstEnd.addingTimeInterval(60.5));
    // Resuming has to publish the time too: against the clock of the last tick, 754.5 s would be
    // left instead of 754.
    EXPECT_EQ(model.clock.now.get(), Date::now());
    EXPECT_EQ(model.timerReadoutText(), "12:34");

    // 753 of the 754 s pass and the countdown still stands; the next tick ends it.
    tick(753);
    EXPECT_TRUE(model.timerActivity);
    tick(1);
    EXPECT_FALSE(model.timerActivity);
    EXPECT_TRUE(model.timerRinging.get());
}

TEST_F(Countdown, PausedJustAfterItsEndItKeepsNothingAndRingsOnceResumed) {
    model.startTimer(1);
    // Just the loop moves, so no check has run and the countdown still exists, 0.4 s past its end.
    loop.advance(60.4);  // past the end, before the next tick
    EXPECT_EQ(model.timerReadoutText(), model.clockText()) << "an ended countdown shows the time";
    model.toggleTimerPause();
    // The remainder stops at 0 and does not become -0.4.
    EXPECT_EQ(model.timerActivity->pausedRemaining, 0);
    tick();
    EXPECT_FALSE(model.timerRinging.get());
    // With nothing left, the new end is the moment of resuming, so the very next tick finds it
    // reached.
    model.toggleTimerPause();
    tick();
    EXPECT_FALSE(model.timerActivity);
    EXPECT_TRUE(model.timerRinging.get());
}

TEST_F(Countdown, RunningOutRingsGlassEveryTwoAndAHalfSecondsUntilSilenced) {
    model.startTimer(1);
    tick(59);
    EXPECT_TRUE(played().empty());
    tick();
    EXPECT_FALSE(model.timerActivity);
    EXPECT_TRUE(model.activities->empty());
    EXPECT_TRUE(model.timerRinging.get());
    EXPECT_TRUE(model.hasTimerActivity()) << "a ringing timer still holds the island";
    EXPECT_EQ(model.timerReadoutText(), model.clockText());
    // The first chime sounds in the tick that ends the countdown, not one interval later.
    EXPECT_EQ(played(), (std::vector<std::string> { "Glass" }));
    loop.advance(2.4);
    EXPECT_EQ(played().size(), 1u);
    loop.advance(0.1);
    EXPECT_EQ(played().size(), 2u);
    // 25 s hold ten intervals of 2.5 s, which adds 10 plays to the 2 before.
    loop.advance(25);
    EXPECT_EQ(played().size(), 12u) << "no time limit";

    model.stopTimerRinging();
    EXPECT_FALSE(model.timerRinging.get());
    EXPECT_FALSE(model.chimeTimer.isValid());
    EXPECT_FALSE(model.hasTimerActivity());
    loop.advance(10);
    EXPECT_EQ(played().size(), 12u);
    model.stopTimerRinging();  // silent already: nothing
    EXPECT_FALSE(model.timerRinging.get());
}

TEST_F(Countdown, MutingSilencesTheChimeAtOnceAndUnmutingBringsItBack) {
    model.isMuted = true;
    model.startTimer(1);
    tick(60);
    EXPECT_TRUE(model.timerRinging.get());
    // Two chime intervals pass in silence, yet the timer counts as ringing all along: muting
    // affects the sound and not the state.
    loop.advance(5);
    EXPECT_TRUE(played().empty());

    model.isMuted = false;
    // The ringing went on while muted, so the sound returns within one interval without a new
    // start.
    loop.advance(2.5);
    EXPECT_EQ(played(), (std::vector<std::string> { "Glass" }));
    model.isMuted = true;
    loop.advance(2.5);
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(Countdown, StartingOrCancellingWhileRingingSilencesIt) {
    // A countdown of zero minutes is accepted and ends at its first tick, a quick way to get the
    // timer ringing.
    model.startTimer(0);
    tick();
    ASSERT_TRUE(model.timerRinging.get());
    model.startTimer(5);
    EXPECT_FALSE(model.timerRinging.get());
    EXPECT_FALSE(model.chimeTimer.isValid());
    EXPECT_EQ(model.timerReadoutText(), "5:00");

    model.cancelTimer();
    EXPECT_FALSE(model.timerActivity);
    EXPECT_TRUE(model.activities->empty());
    // A negative duration puts the end 120 s in the past, so this one rings at the first tick too.
    model.startTimer(-2);
    tick();
    ASSERT_TRUE(model.timerRinging.get());
    // Counted here because the earlier ringing in this test has already played sounds.
    const auto plays = played().size();
    model.cancelTimer();
    EXPECT_FALSE(model.timerRinging.get());
    loop.advance(10);
    EXPECT_EQ(played().size(), plays);

    // Both calls must be harmless when no countdown exists.
    model.toggleTimerPause();  // nothing to pause
    model.cancelTimer();
    EXPECT_FALSE(model.timerActivity);
}

TEST_F(Countdown, AnEqualActivityListIsNotPublishedAgain) {
    model.startTimer(5);
    int published = 0;
    // The sink receives the current value on subscribing, so the count starts at 1.
    const auto watch = model.activities.publisher().sink([&](const auto&) { ++published; });
    model.publishTimerActivity();
    // Ticks leave the list equal because a running countdown stores its end and not the seconds
    // left.
    tick(3);
    EXPECT_EQ(published, 1) << "only the subscription's first value";
}

TEST_F(Countdown, AReleasedModelRingsNoMore) {
    model.startTimer(0);
    tick();
    ASSERT_EQ(played().size(), 1u);
    // Destroying the model must also end its chime: the 10 s that follow would hold four more
    // plays.
    owned.reset();
    loop.advance(10);
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(Countdown, TheTimerTakesExtraWidthOnlyWhenNoEarShowsIt) {
    EXPECT_EQ(model.compactReadoutWidths().extra, 0);
    model.startTimer(5);
    // Neither ear shows the timer, so the running countdown asks for width of its own.
    model.compactDisplayLayout = CompactDisplayLayout { EarSlot::time, EarSlot::battery };
    EXPECT_EQ(model.compactReadoutWidths().extra, 62);
    model.compactDisplayLayout = CompactDisplayLayout { EarSlot::time, EarSlot::timer };
    EXPECT_EQ(model.compactReadoutWidths().extra, 0);
}

struct PresetCase {
    const char* name;
    // Empty means that the key is absent from the store.
    std::optional<PlistValue> stored;
    Presets loaded;
    bool keptAside;
};

// Loading checks the shape and not the range: exactly four integers pass, even -5 or 500. A
// damaged value yields the defaults, is copied once under another key and stays where it was.
TEST_F(Countdown, PresetsLoadOnlyAsFourIntegersAndAnythingElseIsKeptAside) {
    using A = PlistValue::Array;
    const Presets defaults { 5, 10, 25, 45 };
    const PresetCase cases[] = {
        { "missing", std::nullopt, defaults, false },
        { "four", PlistValue(A { 1, 2, 3, 4 }), { 1, 2, 3, 4 }, false },
        { "out of range, not clamped", PlistValue(A { 0, -5, 500, 7 }), { 0, -5, 500, 7 }, false },
        { "three", PlistValue(A { 1, 2, 3 }), defaults, true },
        { "five", PlistValue(A { 1, 2, 3, 4, 5 }), defaults, true },
        { "a string inside", PlistValue(A { 1, "2", 3, 4 }), defaults, true },
        { "a real inside", PlistValue(A { 1, 2.5, 3, 4 }), defaults, true },
        { "Booleans", PlistValue(A { true, false, true, false }), defaults, true },
        { "no array", PlistValue("5,10,25,45"), defaults, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the whole store, since a copy set aside by the previous case lies under a key of
        // its own and would be counted again.
        for (const auto& [k, v] : store().dictionaryRepresentation()) store().removeObject(k);
        if (c.stored) store().set(presetsKey, *c.stored);
        // Built after the store is filled, because the presets are read during construction.
        Model loaded;
        EXPECT_EQ(loaded.timerPresets.get(), c.loaded);
        const auto aside = keptAside(presetsKey);
        ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(store().object(aside.front()), c.stored);
        }
        EXPECT_EQ(store().object(presetsKey), c.stored) << "a load writes nothing over it";
        // A second load meets the same damaged value and must not add another copy.
        Model again;
        EXPECT_EQ(keptAside(presetsKey).size(), aside.size()) << "the same damaged value is kept once";
    }
}

TEST_F(Countdown, PresetsAreWrittenOnlyWhenTheyChange) {
    // Equal to the defaults already loaded, so the key stays absent.
    model.timerPresets = Presets { 5, 10, 25, 45 };
    EXPECT_FALSE(store().object(presetsKey));
    model.timerPresets = Presets { 5, 15, 25, 45 };
    EXPECT_EQ(store().object(presetsKey), PlistValue(PlistValue::Array { 5, 15, 25, 45 }));
    Model next;
    EXPECT_EQ(next.timerPresets.get(), (Presets { 5, 15, 25, 45 }));
}

}
}

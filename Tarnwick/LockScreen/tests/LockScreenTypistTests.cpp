#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Tarnwick/LockScreen/LockScreenTypist.hpp"

namespace tarnwick {
namespace {

using TypingResult = LockScreenTypist::Result;

// Effects on a virtual clock that write down every step; the answers are fields a step may change.
struct TypistBench {
    bool locked = true, onConsole = true, accessibility = true, revealWorks = true, typeWorks = true, returnWorks = true;
    double clock = 100;
    std::vector<std::string> steps;
    std::vector<std::string> typed;
    // Runs after each typed scalar: lets a test unlock the screen part-way.
    std::function<void(std::size_t typedCount)> afterType;

    LockScreenTypist typist() {
        LockScreenTypist t;
        t.effects.isLocked = [this] { return locked; };
        t.effects.isOnConsole = [this] { return onConsole; };
        t.effects.hasAccessibility = [this] { return accessibility; };
        t.effects.wakeDisplay = [this] { steps.push_back("wake"); };
        t.effects.reveal = [this] {
            steps.push_back("reveal");
            return revealWorks;
        };
        t.effects.type = [this](const std::string& s) {
            if (!typeWorks) return false;
            steps.push_back("type " + s);
            typed.push_back(s);
            if (afterType) afterType(typed.size());
            return true;
        };
        t.effects.pressReturn = [this] {
            steps.push_back("return");
            return returnWorks;
        };
        t.effects.sleep = [this](double s) {
            steps.push_back("sleep " + std::to_string(int(std::lround(s * 1000))));
            clock += s;
        };
        t.effects.now = [this] { return clock; };
        return t;
    }
};

const auto always = [] { return true; };
const auto never = [] { return false; };

TEST(LockScreenTypist, SubmitRevealsWaitsTypesEachScalarSettlesAndPressesReturn) {
    TypistBench bench;
    EXPECT_EQ(bench.typist().submit("ab\xF0\x9F\x98\x80" "e\xCC\x81", std::nullopt, always, always), TypingResult::submitted);
    // A scalar above U+FFFF is one step; a letter and its combining mark are two.
    EXPECT_EQ(bench.steps, (std::vector<std::string> { "wake", "reveal", "sleep 800", "type a", "type b",
                                                        "type \xF0\x9F\x98\x80", "type e", "type \xCC\x81", "sleep 200", "return" }));

    TypistBench empty;
    EXPECT_EQ(empty.typist().submit("", std::nullopt, always, always), TypingResult::submitted);
    EXPECT_TRUE(empty.typed.empty());
    EXPECT_EQ(empty.steps.back(), "return") << "an empty password counts as typed";
}

TEST(LockScreenTypist, TheRevealWaitCountsFromThePreparedReveal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> completedBefore;  // none: no prepared reveal
        std::string wait;                       // empty: no wait
    };
    for (const auto& c : std::vector<Case> { { 0.5, "sleep 300" }, { 2.0, "" }, { 0.25, "sleep 550" }, { std::nullopt, "sleep 800" },
                                             { -1.0, "sleep 800" }, { nan, "sleep 800" } }) {
        TypistBench bench;
        std::optional<LockScreenTypist::PreparedReveal> prepared;
        if (c.completedBefore) prepared = LockScreenTypist::PreparedReveal { bench.clock - *c.completedBefore, always };
        ASSERT_EQ(bench.typist().submit("x", prepared, always, always), TypingResult::submitted);
        std::vector<std::string> expected;
        if (!prepared) expected = { "wake", "reveal" };
        if (!c.wait.empty()) expected.push_back(c.wait);
        expected.insert(expected.end(), { "type x", "sleep 200", "return" });
        EXPECT_EQ(bench.steps, expected) << c.completedBefore.value_or(-99);
    }
}

TEST(LockScreenTypist, TheChecksRefuseInTheirOrder) {
    struct Case {
        bool valid, revealValid, accessibility, console, locked;
        TypingResult expected;
    };
    for (const auto& c : std::vector<Case> {
             { false, true, false, false, false, TypingResult::superseded },
             { true, false, true, true, true, TypingResult::superseded },
             { true, true, false, true, false, TypingResult::noAccessibility },
             { true, true, true, false, false, TypingResult::notOnConsole },
             { true, true, true, true, false, TypingResult::sessionNotLocked },
         }) {
        TypistBench bench;
        bench.accessibility = c.accessibility;
        bench.onConsole = c.console;
        bench.locked = c.locked;
        const bool revealValid = c.revealValid;
        const LockScreenTypist::PreparedReveal prepared { bench.clock, [revealValid] { return revealValid; } };
        const bool valid = c.valid;
        EXPECT_EQ(bench.typist().submit("pw", prepared, [valid] { return valid; }, always), c.expected);
        EXPECT_TRUE(bench.steps.empty()) << "nothing is posted after a refusal";
        if (c.revealValid) EXPECT_EQ(bench.typist().prepareReveal([valid] { return valid; }), std::nullopt);
    }
}

TEST(LockScreenTypist, AnUnlockWhileTypingStopsAtTheNextScalarAndReturnIsNeverPressed) {
    TypistBench bench;
    bench.afterType = [&bench](std::size_t n) {
        if (n == 2) bench.locked = false;
    };
    EXPECT_EQ(bench.typist().submit("secret", std::nullopt, always, always), TypingResult::sessionNotLocked);
    EXPECT_EQ(bench.typed, (std::vector<std::string> { "s", "e" }));

    // Unlocked by hand between the last key and Return.
    TypistBench late;
    late.afterType = [&late](std::size_t n) {
        if (n == 3) late.locked = false;
    };
    EXPECT_EQ(late.typist().submit("abc", std::nullopt, always, always), TypingResult::sessionNotLocked);
    EXPECT_EQ(late.typed.size(), 3u);
    EXPECT_EQ(late.steps.back(), "sleep 200");

    // Superseded mid-way the same.
    TypistBench superseded;
    bool current = true;
    superseded.afterType = [&current](std::size_t) { current = false; };
    EXPECT_EQ(superseded.typist().submit("abc", std::nullopt, [&current] { return current; }, always), TypingResult::superseded);
    EXPECT_EQ(superseded.typed.size(), 1u);
}

TEST(LockScreenTypist, AKeyPressOrAnEventThatCannotBePostedEndsTheSubmit) {
    TypistBench pressed;
    EXPECT_EQ(pressed.typist().submit("pw", std::nullopt, always, never), TypingResult::keyPressed);
    EXPECT_TRUE(pressed.typed.empty());

    struct Case {
        bool reveal, type, pressReturn;
        std::string lastStep;
    };
    for (const auto& c : std::vector<Case> { { false, true, true, "reveal" }, { true, false, true, "sleep 800" },
                                             { true, true, false, "return" } }) {
        TypistBench bench;
        bench.revealWorks = c.reveal;
        bench.typeWorks = c.type;
        bench.returnWorks = c.pressReturn;
        EXPECT_EQ(bench.typist().submit("pw", std::nullopt, always, always), TypingResult::noKeyboardEvents);
        EXPECT_EQ(bench.steps.back(), c.lastStep);
    }
    TypistBench invalidText;
    EXPECT_EQ(invalidText.typist().submit("a\xFF", std::nullopt, always, always), TypingResult::noKeyboardEvents);
    EXPECT_EQ(invalidText.typed, (std::vector<std::string> { "a" }));
}

TEST(LockScreenTypist, PrepareRevealWakesRevealsAndStampsTheTime) {
    TypistBench bench;
    const auto prepared = bench.typist().prepareReveal(always);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->completedAt, 100);
    EXPECT_EQ(bench.steps, (std::vector<std::string> { "wake", "reveal" }));
    EXPECT_TRUE(prepared->isStillValid());

    TypistBench failing;
    failing.revealWorks = false;
    EXPECT_EQ(failing.typist().prepareReveal(always), std::nullopt);

    // Unlocked while the field was being revealed: the second round of checks refuses.
    TypistBench unlocked;
    auto typist = unlocked.typist();
    typist.effects.reveal = [&unlocked] {
        unlocked.locked = false;
        return true;
    };
    EXPECT_EQ(typist.prepareReveal(always), std::nullopt);
}

}
}

#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

// Puts the login password into the lock screen: wakes the display, makes the password field take keys,
// types the password one Unicode scalar at a time and presses Return, checking before every step (every
// scalar included) that the screen is still locked, that this session owns the console, that events may be
// posted and that the attempt is still current. Both operations block their thread; every effect goes
// through `effects`, so the logic runs unchanged against fakes.
class LockScreenTypist {
public:
    struct Effects {
        std::function<bool()> isLocked;
        std::function<bool()> isOnConsole;
        std::function<bool()> hasAccessibility;
        std::function<void()> wakeDisplay;
        std::function<bool()> reveal;
        // Types the text (the typist hands it one scalar at a time); false when it could not be posted.
        std::function<bool(const std::string&)> type;
        std::function<bool()> pressReturn;
        std::function<void(double seconds)> sleep;
        // Monotonic seconds.
        std::function<double()> now;
    };

    struct PreparedReveal {
        double completedAt { 0 };
        std::function<bool()> isStillValid;
    };

    enum class Result { submitted, sessionNotLocked, notOnConsole, noAccessibility, noKeyboardEvents, superseded, keyPressed };

    Effects effects;
    double revealDelay { 0.8 };
    double settleDelay { 0.2 };

    // The system's effects (session, events, permissions of the installed platform), 0.8 s and 0.2 s.
    static LockScreenTypist live();
    // The installed platform's session answers; false without one.
    static bool sessionScreenIsLocked();
    static bool sessionIsOnConsole();

    std::optional<PreparedReveal> prepareReveal(const std::function<bool()>& isStillValid) const;
    Result submit(const std::string& password, const std::optional<PreparedReveal>& prepared,
                  const std::function<bool()>& isStillValid, const std::function<bool()>& mayType) const;

private:
    std::optional<Result> refusal(const std::function<bool()>& isStillValid, const PreparedReveal* prepared) const;
};

}

#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"

namespace tarnwick {

// The passwords menu-bar extra's panel, else the passwords application. Neither runs on this desktop, so the
// quick action writes why to "passwords-tile.log" and opens nothing.
void openPasswordsMenuBarExtra();
// Opens the passwords application when one is installed; says so in the log when none is.
void openPasswordsApplication();
// One line to the unified log and to "passwords-tile.log".
void passwordsTileLog(const std::string& message);

// What the click procedure reads and does, in the window server's space (top left of the main display,
// y down). It runs off the main thread and waits by `sleep`.
struct PasswordsMenuBarExtraEffects {
    platform::Accessibility* accessibility { nullptr };
    std::function<std::vector<platform::WindowInfo>()> windowList;
    // The pointer now; none when it cannot be read, and then nothing is restored.
    std::function<std::optional<Point>()> pointer;
    std::function<void(const platform::Event&)> post;
    Rect mainDisplayBounds;
    std::function<void(double seconds)> sleep;
    std::function<double()> now;
    std::function<void(const std::string&)> log = passwordsTileLog;
};

// Clicks the extra's status item of `pid` and watches for its panel; true when the caller must open the
// application instead.
bool clickPasswordsStatusItem(std::int32_t pid, const PasswordsMenuBarExtraEffects& effects);
// "1180,0 38x24" from the integer parts; "none" for no frames, else joined by "; ".
std::string describeFrame(const Rect& frame);
std::string describeFrames(const std::vector<Rect>& frames);
// Whether the trust prompt was asked for in this run.
bool passwordsAccessibilityPromptShown();

}

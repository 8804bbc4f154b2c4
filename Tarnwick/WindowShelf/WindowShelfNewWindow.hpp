#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Platform/Accessibility.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"

namespace tarnwick {

// The file manager whose localised menu titles are read, and where its bundle lies (absent on Linux).
inline constexpr const char* windowShelfFinderBundleIdentifier = "com.apple.finder";
inline constexpr const char* windowShelfFinderBundlePath = "/System/Library/CoreServices/Finder.app";

// Trimmed, without "…" and "...", lower-cased.
std::string normalizedMenuTitle(const std::string& title);
// The titles that count as New Window in every application, normalised.
const std::vector<std::string>& builtInNewWindowTitles();
// The file manager's New Window titles in every language its bundle ships, read once from the bundle at
// `windowShelfFinderBundlePath`; `readFinderNewWindowTitles` reads any bundle.
const std::set<std::string>& finderNewWindowTitles();
std::set<std::string> readFinderNewWindowTitles(const std::filesystem::path& bundle);

// The menu search's limits and clock; tests give their own clock.
struct WindowShelfMenuSearch {
    static constexpr double messagingTimeout = 0.15;
    static constexpr double deadline = 1.5;
    static constexpr int budget = 160;
    static constexpr int maximumDepth = 5;
    static constexpr long maximumChildren = 80;
    std::function<double()> uptime;
};

// The running application of a command: its process, still the same launch, regular, not this process.
platform::RunningApplicationRef windowShelfNewWindowApplication(const WindowShelfNewWindowCommand& command,
                                                                const WindowShelfReadContext& context);
platform::AccessibilityElementRef findNewWindowMenuItem(const WindowShelfNewWindowCommand& command, const WindowShelfReadContext& context,
                                                        const CancellationToken& token, const WindowShelfMenuSearch& search = {});
WindowShelfNewWindowAvailability discoverNewWindowCommand(const std::string& bundleIdentifier, std::optional<std::int32_t> processIdentifier,
                                                          const WindowShelfReadContext& context, const CancellationToken& token);
WindowShelfNewWindowResult pressNewWindowMenuItem(const WindowShelfNewWindowCommand& command, const WindowShelfReadContext& context,
                                                  const CancellationToken& token);
// On the main thread.
bool activateNewWindowTarget(const WindowShelfNewWindowCommand& command);

}

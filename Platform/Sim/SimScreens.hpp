#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Screens.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

struct DisplaySpec {
    // Absent: the next free number.
    std::optional<std::uint32_t> displayID;
    std::string name { "Display" };
    Size size { 1920, 1080 };
    // Absent: the main display at (0, 0); any other to the right of the rightmost one, bottoms aligned.
    std::optional<Point> origin;
    double scale { 1 };
    // The camera housing's width and height; absent on a display without one.
    std::optional<Size> notch;
    bool isBuiltIn { false };
    bool isInMirrorSet { false };
    // Used when there is no notch; with one the menu bar is as tall as the housing.
    double menuBarHeight { 24 };

    // A built-in display with a camera housing.
    static DisplaySpec builtInWithNotch(Size size = { 1512, 982 }, Size notch = { 200, 38 }, double scale = 2);
    static DisplaySpec external(Size size = { 1920, 1080 }, std::optional<Point> origin = std::nullopt);
};

// Displays in one global space; with nothing scripted, one plain 1920 × 1080 display.
class SimScreens final : public Screens {
public:
    explicit SimScreens(RunLoop& loop);

    std::vector<Screen> screens() const override { return m_screens; }
    std::uint32_t mainDisplayID() const override { return m_screens.empty() ? 0 : m_screens.front().displayID; }

    // Each change announces didChangeScreenParameters on the next turn.
    std::uint32_t add(const DisplaySpec& spec);
    // Replaces every display; the first becomes the main one.
    std::vector<std::uint32_t> setDisplays(const std::vector<DisplaySpec>& specs);
    bool remove(std::uint32_t displayID);
    void removeAll();

    static Screen makeScreen(const DisplaySpec& spec, std::uint32_t displayID, Point origin);

private:
    std::uint32_t insert(const DisplaySpec& spec);
    SimAnnouncer m_announcer;
    std::vector<Screen> m_screens;
    std::uint32_t m_nextID { 1 };
};

}

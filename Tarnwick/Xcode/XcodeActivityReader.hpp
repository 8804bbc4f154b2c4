#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/Accessibility.hpp"

namespace tarnwick {

class SerialQueue;

// The task count of Xcode's toolbar while a build runs: tasks done of tasks in the build.
struct BuildTaskCount {
    std::int64_t completed { 0 };
    std::int64_t total { 0 };
    bool operator==(const BuildTaskCount&) const = default;
};

// Polls Xcode's toolbar text through Accessibility every 0.4 s between start() and stop(), and tells
// `onUpdate` each change. The walk runs off the main thread, one at a time; a stop makes a read under
// way deliver nothing.
class XcodeActivityReader {
public:
    static constexpr double period = 0.4;
    static constexpr double tolerance = 0.1;
    static constexpr double messagingTimeout = 0.25;
    static constexpr int maxDepth = 12;
    static constexpr std::size_t longestText = 79;

    XcodeActivityReader();
    ~XcodeActivityReader();
    XcodeActivityReader(const XcodeActivityReader&) = delete;
    XcodeActivityReader& operator=(const XcodeActivityReader&) = delete;

    // Main thread; none means no count.
    std::function<void(std::optional<BuildTaskCount>)> onUpdate;

    // Stops, then polls, reading at once.
    void start();
    // Stops polling and reports no count, every time.
    void stop();
    bool isStarted() const { return m_timer.isValid(); }
    bool isReading() const { return m_reading; }

    // The first text whose first "completed / total" match reads as a count with total > 0 and
    // total >= completed.
    static std::optional<BuildTaskCount> parseTaskCount(const std::vector<std::string>& texts);
    // The count under the toolbar of the application with that process (under the application itself when
    // it has no toolbar). Blocks on the application; off the main thread.
    static std::optional<BuildTaskCount> readToolbarTaskCount(platform::Accessibility& accessibility, std::int32_t processIdentifier);

private:
    void tick();
    void performRead(int generation);

    Timer m_timer;
    std::optional<std::string> m_lastKey;
    bool m_reading { false };
    int m_generation { 0 };
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}

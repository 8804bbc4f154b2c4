#pragma once
#include <memory>
#include <string>
#include <thread>

namespace tarnwick {

class PosixRunLoop;
class RunLoop;

// The loop a link object runs on in a host: a PosixRunLoop on a thread of its own, named by the object's
// label ("Tarnwick.link.server", "Tarnwick.link.client"). Destroying it stops the loop and joins the thread;
// stop the link object first.
class IslandLinkQueue {
public:
    static constexpr const char* serverLabel = "Tarnwick.link.server";
    static constexpr const char* clientLabel = "Tarnwick.link.client";

    explicit IslandLinkQueue(std::string label);
    ~IslandLinkQueue();
    IslandLinkQueue(const IslandLinkQueue&) = delete;
    IslandLinkQueue& operator=(const IslandLinkQueue&) = delete;

    RunLoop& loop();
    const std::string& label() const { return m_label; }

private:
    std::string m_label;
    PosixRunLoop* m_loop { nullptr };
    std::thread m_thread;
};

}

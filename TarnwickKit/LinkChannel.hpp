#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "TarnwickKit/IslandCommand.hpp"

namespace tarnwick {

// The link's diagnostic lines: printed to standard output, one per event, only while `verbose` is on.
namespace IslandLinkLog {
inline std::atomic<bool> verbose { false };
// Prints the line and a line feed when verbose.
void print(std::string_view line);
}

// A live two-way link connection carrying commands: the local one or the relay.
class LinkChannel {
public:
    virtual ~LinkChannel() = default;

    std::function<void(const IslandCommand&)> onReceive;
    std::function<void()> onReady;
    std::function<void()> onClose;

    // The completion runs exactly once, with whether the command's bytes were handed to the socket (false
    // for one that was not written: too long, with no JSON form, no keys yet, or the channel closed).
    virtual void sendReporting(const IslandCommand& command, std::function<void(bool handed)> completion) = 0;
    void send(const IslandCommand& command, std::function<void()> completion) {
        if (!completion) return sendReporting(command, nullptr);
        sendReporting(command, [completion = std::move(completion)](bool) { completion(); });
    }
    void send(const IslandCommand& command) { sendReporting(command, nullptr); }
    virtual void start() = 0;
    virtual void close() = 0;

    // Given when the channel is made, from a counter of the process: never reused while it runs.
    std::uint64_t id() const { return m_id; }

protected:
    LinkChannel();

private:
    std::uint64_t m_id;
};

}

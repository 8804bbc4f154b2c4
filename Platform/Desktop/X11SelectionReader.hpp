#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Platform/Pasteboard.hpp"

namespace tarnwick::platform::desktop {

// Reads another client's CLIPBOARD on an X connection and a thread of its own, so an owner slow to answer
// never holds the main thread. Each wait for the owner (its answer, and each further piece of a transfer in
// parts) ends after `answerLimit` seconds with nothing; a transfer that keeps coming runs to its end, or
// stops as soon as it passes the caller's byte limit, and is then too large. Answers are handed to
// `deliver`, on the reader's thread.
class X11SelectionReader {
public:
    static constexpr double answerLimit = 1.0;
    // The most a read keeps whatever its caller asks, and the limit of the target list.
    static constexpr std::uint64_t byteLimit = 256ull << 20;

    // `displayName` as the X library takes it (":1"); an empty one reads nothing.
    explicit X11SelectionReader(std::string displayName);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The owner's target names (TARGETS); empty without an owner or an answer.
    void targets(std::function<void(std::vector<std::string>)> deliver);
    // The first of `candidates` that the owner lists, with that target's converted bytes, or too large past
    // `limit` bytes; none when it lists none or sends nothing.
    void read(std::vector<std::string> candidates, std::uint64_t limit, std::function<void(std::string target, PasteboardRead)> deliver);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

}

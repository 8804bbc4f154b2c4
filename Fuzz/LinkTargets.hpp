#pragma once
#include <optional>
#include <string>
#include <string_view>

// The link's readers of outside bytes, each with the check a fuzzer runs on any input (see FuzzTargets.hpp).
namespace tarnwick::fuzz {

// WebSocket frames read all at once and byte by byte alike, written and read back the same, joined within
// the message bound. The first byte's lowest bit says whether frames come masked (as a relay reads them).
std::optional<std::string> websocketFrames(std::string_view input);
// A server's answer to our upgrade request ("@ACCEPT@" stands for the key our client expects), then frames:
// the client opens at most once and only on a 101, ends exactly once, and hands on no message out of turn.
std::optional<std::string> websocketUpgrade(std::string_view input);
// Salt and sealed frames: the first line as the other end's salt, the second as a sealed frame; nothing
// nobody sealed opens, and what one end seals opens once, the same, at the other.
std::optional<std::string> relaySealing(std::string_view input);
// The local link's framing (4-byte length, command JSON) as it arrives on a connection: the channel hands on
// exactly the commands a plain reading of the bytes finds, then closes once.
std::optional<std::string> linkFraming(std::string_view input);

}

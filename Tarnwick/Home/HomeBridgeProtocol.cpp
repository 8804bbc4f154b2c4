/*
 * Turns bridge records into JSON text and back, and cuts the received byte stream into lines ready
 * for decoding. Failures in either direction come back as an empty optional, so callers test the
 * result instead of handling an error.
 */
#include "Tarnwick/Home/HomeBridgeProtocol.hpp"

#include <cstring>

#include "Foundation/Json.hpp"

namespace tarnwick::homebridge {

namespace {

template <class T> std::optional<T> decodeLine(std::string_view line) {
    if (line.empty()) return std::nullopt;
    auto decoded = decodeJson<T>(line);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

template <class T> std::optional<std::string> encodeRecord(const T& record) {
    auto text = encodeJson(record);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

}

std::optional<HomeBridgeMessage> decodeMessage(std::string_view line) { return decodeLine<HomeBridgeMessage>(line); }
std::optional<HomeBridgeCommand> decodeCommand(std::string_view line) { return decodeLine<HomeBridgeCommand>(line); }
std::optional<HomeBridgeRendezvous> decodeRendezvous(std::string_view text) {
    return decodeLine<HomeBridgeRendezvous>(text);
}

std::optional<std::string> encode(const HomeBridgeMessage& message) { return encodeRecord(message); }
std::optional<std::string> encode(const HomeBridgeCommand& command) { return encodeRecord(command); }
std::optional<std::string> encode(const HomeBridgeRendezvous& rendezvous) { return encodeRecord(rendezvous); }

bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Volatile makes every store count, so the loop cannot be cut short at the first mismatch.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<std::string> LineBuffer::nextLine() {
    // Resumes past the bytes already searched. With "ab\ncd" buffered, the first call returns
    // "ab"; the second finds nothing and records 2 scanned bytes, so after more input the search
    // starts behind "cd".
    const auto found = m_bytes.find('\n', m_start + m_scanned);
    if (found == std::string::npos) {
        m_scanned = m_bytes.size() - m_start;
        // Nothing cut is kept: once the front holds only the unfinished line, it moves to the start.
        if (m_start > 0) {
            m_bytes.erase(0, m_start);
            m_start = 0;
        }
        return std::nullopt;
    }
    std::string line = m_bytes.substr(m_start, found - m_start);
    m_start = found + 1;
    m_scanned = 0;
    // With everything cut, the buffer is reset without moving any bytes.
    if (m_start == m_bytes.size()) {
        m_bytes.clear();
        m_start = 0;
    }
    return line;
}

void LineBuffer::clear() {
    m_bytes.clear();
    // Clearing alone may keep the capacity, so this asks for the memory back too.
    m_bytes.shrink_to_fit();
    m_start = 0;
    m_scanned = 0;
}

}

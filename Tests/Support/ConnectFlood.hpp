#pragma once
#include <sys/types.h>

#include <cstdint>

namespace tarnwick::test {

// A child process that opens `count` plain TCP connections to 127.0.0.1:port without waiting for them
// (each counts against the listener's descriptors once accepted, never against this process's) and holds
// them until the flood is destroyed. Make it before lowering this process's descriptor limit: the child
// keeps the limit it was born with.
class ConnectFlood {
public:
    ConnectFlood(std::uint16_t port, int count);
    ~ConnectFlood();
    ConnectFlood(const ConnectFlood&) = delete;
    ConnectFlood& operator=(const ConnectFlood&) = delete;

    // Waits (bounded) until the child has made every connect call; false when it could not.
    bool waitUntilSent();

private:
    pid_t m_child { -1 };
    int m_done { -1 };
    int m_hold { -1 };
};

// Lowers this process's soft descriptor limit for its lifetime, to the descriptors open now plus `spare`.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool applied() const { return m_applied; }

private:
    unsigned long m_saved { 0 };
    bool m_applied { false };
};

// Seconds of CPU this process has used.
double processCpuSeconds();

}

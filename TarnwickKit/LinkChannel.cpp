/*
 * Numbers channels from one counter shared by the whole process and prints diagnostic lines whole,
 * one at a time under a lock.
 */
#include "TarnwickKit/LinkChannel.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace tarnwick {

namespace {
std::atomic<std::uint64_t> g_nextChannelId { 1 };
}

LinkChannel::LinkChannel() : m_id(g_nextChannelId.fetch_add(1)) {}

void IslandLinkLog::print(std::string_view line) {
    if (!verbose.load()) return;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}

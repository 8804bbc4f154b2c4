/*
 * Runs a loop on a thread of its own, holding the constructor back until that loop exists.
 */
#include "TarnwickKit/IslandLinkQueue.hpp"

#include <pthread.h>

#include <future>

#include "Foundation/PosixRunLoop.hpp"

namespace tarnwick {

IslandLinkQueue::IslandLinkQueue(std::string label) : m_label(std::move(label)) {
    std::promise<PosixRunLoop*> made;
    auto ready = made.get_future();
    m_thread = std::thread([this, &made] {
        // A thread's name holds 15 bytes; the label stays whole in label().
        pthread_setname_np(pthread_self(), m_label.substr(0, 15).c_str());
        PosixRunLoop loop(PosixRunLoop::Role::worker);
        // The loop lives on this thread's stack, so the pointer is valid only until run() returns.
        made.set_value(&loop);
        loop.run();
    });
    m_loop = ready.get();
}

IslandLinkQueue::~IslandLinkQueue() {
    // Posted so that stop() runs on the loop's own thread.
    m_loop->post([loop = m_loop] { loop->stop(); });
    m_thread.join();
}

RunLoop& IslandLinkQueue::loop() { return *m_loop; }

}

#include "Platform/Desktop/QtPasses.hpp"

#include <mutex>
#include <shared_mutex>

namespace tarnwick::platform::desktop {

namespace {

struct QtPassState {
    std::shared_mutex mutex;
    bool open { true };
};

// Never destroyed: a queue's thread may ask for a pass while the process exits.
QtPassState& qtPassState() {
    static auto* state = new QtPassState;
    return *state;
}

}

// Passes a thread holds: one inside another (an icon lookup that reads a file) takes no second lock, which
// could wait behind the closing.
static thread_local int passesHeldHere = 0;

QtPass::QtPass() {
    if (passesHeldHere > 0) {
        m_held = true;
    } else {
        QtPassState& s = qtPassState();
        s.mutex.lock_shared();
        m_held = s.open;
        if (!m_held) s.mutex.unlock_shared();
    }
    if (m_held) ++passesHeldHere;
}

QtPass::~QtPass() {
    if (!m_held) return;
    if (--passesHeldHere == 0) qtPassState().mutex.unlock_shared();
}

void openQtPasses() {
    QtPassState& s = qtPassState();
    std::unique_lock lock(s.mutex);
    s.open = true;
}

void closeQtPasses() {
    QtPassState& s = qtPassState();
    std::unique_lock lock(s.mutex);
    s.open = false;
}

}

#include "Tarnwick/LockScreen/FaceUnlockSpacebarMonitor.hpp"

namespace tarnwick {

FaceUnlockSpacebarMonitor::Status FaceUnlockSpacebarMonitor::update(bool requested, bool locked, bool onConsole) {
    if (locked && !m_locked) m_blockedAtLastLock = false;
    m_requested = requested;
    m_locked = locked;
    m_onConsole = onConsole;
    Status next = Status::ready;
    if (!requested) {
        m_effects.remove();
        next = Status::disabled;
    } else if (!m_effects.canListen()) {
        m_effects.remove();
        next = Status::needsPermission;
    } else if (m_effects.secureInput()) {
        m_effects.setEnabled(false);
        if (locked && onConsole) m_blockedAtLastLock = true;
        next = Status::secureInput;
    } else if (!m_effects.isInstalled() && !m_effects.install()) {
        next = Status::unavailable;
    } else {
        m_effects.setEnabled(locked && onConsole);
        next = Status::ready;
    }
    m_status = next;
    return next;
}

bool FaceUnlockSpacebarMonitor::isArmed() const {
    return m_requested && m_locked && m_onConsole && m_status == Status::ready && m_effects.isInstalled() &&
           m_effects.canListen() && !m_effects.secureInput();
}

}

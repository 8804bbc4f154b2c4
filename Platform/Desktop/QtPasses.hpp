#pragma once

namespace tarnwick::platform::desktop {

// Qt's image readers and renderers reach the application object and Qt's process-wide state (their
// plugin loader). Work on other threads holds a pass while it uses them; our application closes the
// passes, waiting for those out, before it destroys its Qt application, so a queue still decoding at
// the end never runs into a half-destroyed Qt. Without a pass the work answers nothing.
class QtPass {
public:
    QtPass();
    ~QtPass();
    QtPass(const QtPass&) = delete;
    QtPass& operator=(const QtPass&) = delete;
    explicit operator bool() const { return m_held; }

private:
    bool m_held;
};

// Passes are given while open (the start: a program with no application of ours may use Qt's readers).
void openQtPasses();
// Waits for every pass out to come back; none is given until the passes open again.
void closeQtPasses();

}

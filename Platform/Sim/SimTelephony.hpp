#pragma once
#include <deque>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/Telephony.hpp"

namespace tarnwick::platform::sim {

// A modem a test scripts: whether it takes voice calls, its calls, and the answers to accept and hang up
// (success unless scripted), delivered on a later turn of the loop. By default there is no modem.
class SimTelephony final : public Telephony {
public:
    explicit SimTelephony(RunLoop& loop) : m_loop(loop) {}

    bool hasVoiceModem() const override { return m_hasModem; }
    std::vector<VoiceCall> calls() const override { return m_calls; }
    void accept(const std::string& identifier, std::function<void(bool)> completion) override {
        accepted.push_back(identifier);
        answer(std::move(completion));
    }
    void hangUp(const std::string& identifier, std::function<void(bool)> completion) override {
        hungUp.push_back(identifier);
        answer(std::move(completion));
    }

    // Scripting: each change is announced on a later turn.
    void setModem(bool present) {
        m_hasModem = present;
        announce();
    }
    void setCalls(std::vector<VoiceCall> calls) {
        m_calls = std::move(calls);
        announce();
    }
    void failNextAction() { m_failures.push_back(true); }

    std::vector<std::string> accepted;
    std::vector<std::string> hungUp;

private:
    void answer(std::function<void(bool)> completion) {
        bool ok = true;
        if (!m_failures.empty()) {
            ok = !m_failures.front();
            m_failures.pop_front();
        }
        m_loop.post([completion = std::move(completion), ok] { completion(ok); });
    }
    void announce() {
        m_loop.post([this] { callsDidChange.emit(); });
    }
    RunLoop& m_loop;
    bool m_hasModem { false };
    std::vector<VoiceCall> m_calls;
    std::deque<bool> m_failures;
};

}

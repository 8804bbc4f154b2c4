#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Platform/Telephony.hpp"

namespace tarnwick::platform::desktop {

// Voice calls through ModemManager on the system bus. It follows ModemManager from its first use: the
// modems of its object manager that offer Modem.Voice, their calls with each call's State, Direction and
// Number, kept up to date from ModemManager's signals, so the reads answer without a round trip. Nothing is
// asked of the bus while ModemManager is not running (no activation is caused), and at rest it only waits
// for signals. Accept and Hangup await their replies through the run loop.
class DesktopTelephony final : public Telephony {
public:
    DesktopTelephony();
    ~DesktopTelephony() override;
    DesktopTelephony(const DesktopTelephony&) = delete;
    DesktopTelephony& operator=(const DesktopTelephony&) = delete;

    bool hasVoiceModem() const override;
    std::vector<VoiceCall> calls() const override;
    void accept(const std::string& identifier, std::function<void(bool)> completion) override;
    void hangUp(const std::string& identifier, std::function<void(bool)> completion) override;

    // Whether ModemManager's modems have been read since the first use.
    bool isLoaded() const;

    struct Core;

private:
    void follow() const;
    std::shared_ptr<Core> m_core;
};

}

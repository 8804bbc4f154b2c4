#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

// The Bluetooth operations the service calls; the system's set observes system events.
struct BluetoothHardware {
    bool observesSystemEvents { false };
    static BluetoothHardware system() { return { true }; }
};

// Bluetooth power and devices. Its refreshes join with the Bluetooth work; until then it records whether it
// was started.
class BluetoothService : public ObservableObject {
public:
    explicit BluetoothService(BluetoothHardware hardware) : hardware(hardware) {}
    BluetoothService(const BluetoothService&) = delete;
    BluetoothService& operator=(const BluetoothService&) = delete;

    const BluetoothHardware hardware;

    void start() { m_started = true; }
    // Marks the service not started; its refresh winds down unless a Bluetooth panel still refreshes.
    void stop() { m_started = false; }
    bool isStarted() const { return m_started; }

    // While a pairing flow or a device operation runs, the Bluetooth readout's panel stays open under it.
    // Its changes are announced through objectWillChange.
    bool holdsPanelOpen() const { return m_holdsPanelOpen; }
    void setHoldsPanelOpen(bool holds) {
        if (holds == m_holdsPanelOpen) return;
        objectWillChange.emit();
        m_holdsPanelOpen = holds;
    }

private:
    bool m_started { false };
    bool m_holdsPanelOpen { false };
};

}

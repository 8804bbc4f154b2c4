#pragma once

namespace tarnwick {

// The Bluetooth operations the service calls; the system's set observes system events.
struct BluetoothHardware {
    bool observesSystemEvents { false };
    static BluetoothHardware system() { return { true }; }
};

// Bluetooth power and devices. Its refreshes join with the Bluetooth work; until then it records whether it
// was started.
class BluetoothService {
public:
    explicit BluetoothService(BluetoothHardware hardware) : hardware(hardware) {}
    BluetoothService(const BluetoothService&) = delete;
    BluetoothService& operator=(const BluetoothService&) = delete;

    const BluetoothHardware hardware;

    void start() { m_started = true; }
    // Marks the service not started; its refresh winds down unless a Bluetooth panel still refreshes.
    void stop() { m_started = false; }
    bool isStarted() const { return m_started; }

private:
    bool m_started { false };
};

}

#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/QueueTimer.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/MobileDevice.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"

namespace tarnwick {

class RunLoop;

// The device library bound: the opened library and whether it has the subscription with options.
struct MobileDeviceAPI {
    static constexpr std::array<const char*, 2> paths {
        "/Library/Apple/System/Library/PrivateFrameworks/MobileDevice.framework/MobileDevice",
        "/System/Library/PrivateFrameworks/MobileDevice.framework/MobileDevice",
    };
    // The sixteen calls the worker cannot do without, in the library's names.
    static constexpr std::array<const char*, 16> requiredFunctions {
        "AMDeviceNotificationSubscribe", "AMDeviceConnect", "AMDeviceDisconnect", "AMDeviceIsPaired",
        "AMDeviceValidatePairing", "AMDeviceStartSession", "AMDeviceStopSession", "AMDeviceGetInterfaceType",
        "AMDeviceCopyValue", "AMDeviceCopyDeviceIdentifier", "AMDeviceRetain", "AMDeviceRelease",
        "AMDeviceSecureStartService", "AMDServiceConnectionSendMessage", "AMDServiceConnectionReceiveMessage",
        "AMDServiceConnectionInvalidate",
    };
    static constexpr const char* subscribeWithOptionsFunction = "AMDeviceNotificationSubscribeWithOptions";

    std::shared_ptr<platform::MobileDevice> library;
    bool hasSubscribeWithOptions { false };

    // None when no path opens or a required call is missing.
    static std::optional<MobileDeviceAPI> load(std::shared_ptr<platform::MobileDevice> library);
};

// All the talking to attached iPhones and iPads, on the queue "tarnwick.phone-battery": the attach and
// detach notifications, one entry per device and connection, the poll, and the reading of each device.
// It never pairs or asks anything; its only output is `onUpdate`, called on its queue.
class PhoneBatteryWorker : public std::enable_shared_from_this<PhoneBatteryWorker> {
public:
    using Kind = PhoneBatteryMonitor::Kind;
    using Connection = PhoneBatteryMonitor::Connection;
    using Update = PhoneBatteryMonitor::Update;

    static constexpr const char* queueLabel = "tarnwick.phone-battery";
    static constexpr const char* logSubsystem = "com.tarnwick.phone";
    static constexpr const char* logCategory = "battery";
    static constexpr double emptyListCheck = 8;
    static constexpr double attachRetry = 5;
    static constexpr double healthLifetime = 1800;

    struct Entry {
        platform::MobileDevice::Device device { nullptr };
        std::string identifier;
        Connection connection { Connection::usb };
    };
    struct Health {
        std::optional<int> percent;
        std::optional<int> cycles;
        Date at;
    };

    // Timers run on `loop`'s clock (the main loop unless given).
    PhoneBatteryWorker();
    explicit PhoneBatteryWorker(RunLoop& loop);
    ~PhoneBatteryWorker();
    PhoneBatteryWorker(const PhoneBatteryWorker&) = delete;
    PhoneBatteryWorker& operator=(const PhoneBatteryWorker&) = delete;

    std::function<void(const Update&)> onUpdate;
    std::optional<MobileDeviceAPI> api;

    // Main thread, once: the notifications, the poll and the empty-list check.
    void subscribe();
    // Posted to the queue; each returns at once.
    void setPolling(double interval, bool paused, bool readNow);
    void refresh();

    SerialQueue& queue() { return m_queue; }
    // Tests: the poll timer as last set.
    const QueueTimer* pollTimer() const { return m_timer.get(); }

    // Queue only.
    void readDevices();
    bool readBattery(platform::MobileDevice::Device device, const std::string& identifier, Connection connection);
    std::optional<std::pair<std::optional<int>, std::optional<int>>> readDiagnostics(platform::MobileDevice::Device device);

    static std::pair<std::optional<int>, std::optional<int>> parseBatteryHealth(const PlistValue::Dictionary& registry);
    // A number, or decimal digits with an optional sign that fit 64 bits.
    static std::optional<std::int64_t> intValue(const PlistValue& value);
    static std::optional<std::int64_t> firstInt(const std::vector<std::string>& keys, const PlistValue::Dictionary& primary,
                                                const PlistValue::Dictionary& fallback);
    static std::string entryKey(const std::string& identifier, Connection connection);

private:
    static void notificationCallback(const platform::MobileDevice::NotificationRecord* record, void* context);
    void handleNotification(platform::MobileDevice::Device device, std::uint32_t message);
    void send(const Update& update);
    platform::MobileDevice& lib() const { return *api->library; }
    std::unique_ptr<QueueTimer> oneShot(double seconds, std::function<void()> fn);

    RunLoop* m_loop;
    SerialQueue m_queue { queueLabel };
    Logger m_log { logSubsystem, logCategory };
    platform::MobileDevice::Notification m_notification { nullptr };
    std::unique_ptr<QueueTimer> m_timer;
    std::unique_ptr<QueueTimer> m_emptyCheck;
    std::map<std::uint64_t, std::unique_ptr<QueueTimer>> m_retries;
    std::uint64_t m_nextRetry { 0 };
    std::map<std::string, Entry> m_entries;
    std::map<std::string, Kind> m_knownKinds;
    std::set<std::string> m_unsupportedDevices;
    std::map<std::string, Health> m_health;
    std::optional<std::string> m_lastProductType;
};

}

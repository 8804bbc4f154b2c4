#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Permissions.hpp"

namespace tarnwick {

// Low Power Mode through the application's own daemon: the application's executable started with
// "--low-power-helper", serving one request (a Boolean in: on or off; a Boolean out: applied) on a socket
// in the user's runtime folder named after its service. The client registers the daemon, opens the login
// items once when approval is missing, calls it with a 5 s limit and re-registers a daemon that does not
// answer once per run, after asking a daemon of an earlier copy of the program (an update or a rebuild
// replaced it) to end. Main thread only, but for the delivery of one call's outcome.
class LowPowerHelper {
public:
    static constexpr const char* machServiceName = "com.tarnwick.LowPowerHelper";
    static constexpr const char* plistName = "com.tarnwick.LowPowerHelper.plist";
    static constexpr double replyLimit = 5.0;
    static constexpr double settleAfterRegistering = 0.4;

    enum class Delivery { applied, refused, unreachable };
    enum class DaemonAnswer { unchecked, answered, notAnswering };

    // Hands one outcome to its handler exactly once, on the next main-queue turn; later ones find it gone.
    class DeliveryOnce {
    public:
        explicit DeliveryOnce(std::function<void(Delivery)> handler) : m_handler(std::move(handler)) {}
        void deliver(Delivery outcome);

    private:
        std::mutex m_lock;
        std::function<void(Delivery)> m_handler;
    };

    // Process-wide, cleared at launch and by the settings' Repair action.
    static inline bool didOpenLoginItems = false;
    static inline bool didReregisterMissingJob = false;
    static inline DaemonAnswer daemonAnswer = DaemonAnswer::unchecked;

    static platform::AppService daemonService() { return platform::AppService::daemon(plistName); }

    // The completion runs on the main queue, exactly once, with whether the change was applied.
    static void setLowPowerMode(bool enabled, std::function<void(bool applied)> completion);
    static void callDaemon(bool enabled, std::function<void(Delivery)> completion);
    static void registerDaemon();
    static void reregisterDaemon(std::function<void(platform::AppServiceStatus)> completion);
    static void recoverMissingJob(bool enabled, std::function<void(bool applied)> completion);
    // Asks a daemon of an earlier copy of this program to end; the completion says whether it did.
    static void askDaemonToEnd(std::function<void(bool ended)> completion);

    // The daemon's process: serves until it is ended, then exits.
    [[noreturn]] static void runHelper();

private:
    // One request byte to the daemon and its answer, within replyLimit.
    static void exchange(unsigned char request, std::function<void(Delivery)> completion);
    static void reregisterThenCall(bool enabled, std::function<void(bool)> completion);
};

}

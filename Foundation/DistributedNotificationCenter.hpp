#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

class RunLoop;

// A notification between processes: the object is a text (usually the sender's identifier), and the user
// info travels as a property-list dictionary.
struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
    PlistValue::Dictionary userInfo;

    bool operator==(const DistributedNotification&) const = default;
};

// Notifications between the processes of this user. Each center that observes listens on a socket of its
// own in a private folder under Paths::runtime(); a post connects to every socket there, this process's own
// included, and checks that the listener belongs to this user. A listener checks each peer the same way
// (SO_PEERCRED) and drops connections of any other user. Deliveries arrive on the center's run loop.
// Observers are added and removed on that loop's thread; post() may be called from any thread.
class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;
    static constexpr std::size_t maxMessageSize = 64 * 1024;

    // On RunLoop::main(); created on first use.
    static DistributedNotificationCenter& defaultCenter();

    explicit DistributedNotificationCenter(RunLoop& loop);
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // Observes `name` (nullopt: every name) from `object` (nullopt: any sender). The first observer opens
    // the listening socket; the error says why it could not.
    [[nodiscard]] Result<Cancellable> addObserver(std::optional<std::string> name, std::optional<std::string> object,
                                                  Handler handler);
    // Sends to every listening center of this user; fails only when nothing could be encoded or the
    // folder is unusable. A listener that cannot take the message now misses it.
    Status post(const std::string& name, std::optional<std::string> object = std::nullopt,
                PlistValue::Dictionary userInfo = {});

    // The folder the sockets live in.
    static std::filesystem::path socketFolder();
    // This center's socket, once it listens.
    std::optional<std::filesystem::path> socketPath() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}

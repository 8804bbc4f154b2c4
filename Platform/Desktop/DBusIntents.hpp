#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform {
class IntentRegistry;
}

namespace tarnwick::platform::desktop {

class DBusIntentsObject;

// The registry's entities, intents and shortcuts on the session bus, where the system's actions of other
// desktops live: Shortcuts(), Suggested(type), Entities(type, ids), Search(type, text), each answering
// identifier and title pairs in the query's order, and Perform(intent, {key: value}) answering the intent's
// sentence. Every call is refused unless the bus says the caller runs as `owner`. The name is asked for
// once the bus is connected and held while this lives; nothing waits on the main thread.
class DBusIntents {
public:
    static constexpr const char* busName = "com.tarnwick.Tarnwick";
    static constexpr const char* objectPath = "/com/tarnwick/Tarnwick/Intents";
    static constexpr const char* interfaceName = "com.tarnwick.Tarnwick.Intents1";
    static constexpr const char* accessDenied = "org.freedesktop.DBus.Error.AccessDenied";
    static constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    static constexpr const char* commandLineFlag = "--intent";

    explicit DBusIntents(IntentRegistry& registry, uid_t owner = geteuid());
    ~DBusIntents();
    DBusIntents(const DBusIntents&) = delete;
    DBusIntents& operator=(const DBusIntents&) = delete;

    // Whether the object is on the bus (after the connection was made).
    bool isExported() const;
    // Whether the bus gave us the name.
    bool ownsName() const;

private:
    std::unique_ptr<DBusIntentsObject> m_object;
    Cancellable m_waiting;
};

// Whether a caller the bus reports as `caller` may call a service run by `owner`: only the same user.
bool intentCallerAllowed(std::optional<uid_t> caller, uid_t owner);

// `tarnwick --intent NAME [KEY=VALUE ...]` (the words after the flag): calls Perform on the running instance
// over the session bus and prints its sentence to `out` (0), or the bus error, or that no instance runs, to
// `err` (1). Blocks: only for the command-line process.
int runIntentCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, int timeoutMs = 30000);
// The same from the process's arguments, making the Qt core application it needs.
int runIntentCommand(int argc, char** argv);

}

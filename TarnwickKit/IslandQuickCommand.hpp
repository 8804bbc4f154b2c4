#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Task.hpp"
#include "TarnwickKit/IslandCommand.hpp"
#include "TarnwickKit/IslandLinkEnvironment.hpp"

namespace tarnwick {

class CompanionDefaults;

// One action end to end: read the stored pairing, connect, send, wait for every send to complete, stop, all
// within one time limit on the loop's clock. Runs as a task on the main loop.
struct IslandQuickCommand {
    struct Outcome {
        enum class Kind { sent, unreachable, notPaired };
        Kind kind { Kind::notPaired };
        // sent: the Mac's name; unreachable: the sentence for the user.
        std::string text;

        static Outcome sent(std::string deviceName) { return { Kind::sent, std::move(deviceName) }; }
        static Outcome unreachable(std::string message) { return { Kind::unreachable, std::move(message) }; }
        static Outcome notPaired() { return { Kind::notPaired, {} }; }
        bool operator==(const Outcome&) const = default;
    };

    static constexpr std::string_view connectTimeoutMessage = "Couldn’t reach your computer in time.";
    static constexpr std::string_view sendTimeoutMessage = "Couldn’t finish sending the command to your computer in time.";

    struct Environment {
        IslandLinkEnvironment link;
        // The app group's store the pairing is read from, and the app's standard store migrated into it.
        CompanionDefaults* shared { nullptr };
        CompanionDefaults* standard { nullptr };
    };

    // `sent` only when the client authenticated and every command (after appPhase(active: false)) was taken
    // by the link before the deadline; a link that drops meanwhile is `unreachable`.
    static Task<Outcome> send(std::vector<IslandCommand> commands, double timeout, Environment environment);
};

}

#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/PlistValue.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Shell/SingleInstance.hpp"

namespace tarnwick {

class IslandController;
class UserDefaults;

namespace launchEnvironment {
inline constexpr const char* previewsVariable = "XCODE_RUNNING_FOR_PREVIEWS";
// Library-injection variables: the two the platform names, and this platform's own.
inline constexpr const char* injectionVariables[] = { "DYLD_INSERT_LIBRARIES", "__XPC_DYLD_INSERT_LIBRARIES",
                                                      "LD_PRELOAD" };
}
inline constexpr const char* lowPowerHelperArgument = "--low-power-helper";

// The hand-off through which a password manager's export reaches the vault.
namespace credentialExchange {
inline constexpr const char* activityType = "ASCredentialExchangeActivity";
inline constexpr const char* importTokenKey = "ASCredentialImportToken";
}

// One of the application's menu commands.
struct AppCommand {
    enum class Placement { afterNewItem, replacingAppSettings };
    struct Shortcut {
        std::string key;
        bool command { false };
    };
    std::string title;
    std::optional<Shortcut> shortcut;
    Placement placement;
    std::function<void()> action;
};

// Any argument equal to "--low-power-helper" (whole-string comparison) makes the process the daemon.
bool isLowPowerHelperInvocation(int argc, const char* const* argv);
// Previews: the variable present and exactly "1".
bool isRunningForPreviews();
// Removes the library-injection variables, unless running for previews.
void cleanLaunchEnvironment();
// The two dated one-time settings migrations, in order, on `defaults`: the earlier defaults pinned, then the
// appearance defaults with whether the installation already has tiles. Main thread only (fatal otherwise).
void runLaunchMigrations(UserDefaults& defaults);

enum class ProcessRole { lowPowerHelper, application };
// The process entry before the application object: the daemon takes no step; the application runs the
// migrations on the standard user defaults, then cleans its environment.
ProcessRole prepareProcess(int argc, const char* const* argv);

// What the launch and the termination hand to areas built elsewhere. Unset: skipped.
struct LaunchHooks {
    std::function<void()> registerLaunchpadHotKey;
    std::function<void()> requestContactsAndBuildIndex;
    std::function<void()> toggleLaunchpad;
    std::function<void()> flushNotificationHistory;
    std::function<void()> stopKeyTap;
};

// The application object: made once by the process entry, on the main thread.
class TarnwickApp {
public:
    // Unless running for previews: makes this the one instance (earlier ones are asked to quit, one that does
    // not answer is ended) and schedules the launch block on the next main-queue turn. `terminate` ends this
    // process when a newer instance asks it to.
    TarnwickApp(RunLoop& loop, std::function<void()> terminate, double answerWait = 2.0);
    ~TarnwickApp();

    static LaunchHooks& hooks();
    // True once the launch block started the island; never reset.
    static bool hasLaunched();
    // The launch block: the island controller, the activation policy, the island and the launch services.
    static void launchServices();

    // The settings scene's commands: "Files" and "Settings…" (Command-comma), acting on the island.
    static std::vector<AppCommand> commands();
    // The same on the controller that `controller` gives when a command runs.
    static std::vector<AppCommand> commands(std::function<IslandController&()> controller);

    // The delegate's answers. Only the credential exchange is continued here.
    bool applicationWillContinueUserActivity(std::string_view type) const;
    // Hands the exchange's import token (or its absence) to the vault; false for any other activity.
    bool continueUserActivity(std::string_view type, const std::optional<PlistValue::Dictionary>& userInfo);
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    SingleInstance::Previous previousInstance() const { return m_previous; }

private:
    std::unique_ptr<SingleInstance> m_instance;
    SingleInstance::Previous m_previous { SingleInstance::Previous::none };
};

}

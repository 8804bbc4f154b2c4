// Process entry: the low-power daemon, a call to the running instance, or the application on the desktop.
#include <string_view>

#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Services.hpp"
#include "Platform/Desktop/DBusIntents.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/FuseFileProviderHost.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Intents.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tarnwick/SettingsCore/SettingsShellHooks.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "TarnwickFileProvider/FilesFinderProvider.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    // A call to the running instance's intents: no migrations, no island, and the instance keeps running.
    if (argc > 1 && std::string_view(argv[1]) == platform::desktop::DBusIntents::commandLineFlag)
        return platform::desktop::runIntentCommand(argc, argv);
    if (prepareProcess(argc, argv) == ProcessRole::lowPowerHelper) LowPowerHelper::runHelper();

    platform::desktop::DesktopApplication desktop(argc, argv);
    // What the daemon's property list says on the platform that has one.
    if (auto permissions = std::dynamic_pointer_cast<platform::desktop::DesktopPermissions>(platform::Services::current().permissions))
        permissions->defineDaemon(LowPowerHelper::plistName, { LowPowerHelper::machServiceName, { lowPowerHelperArgument } });
    setIslandTextShaper(&desktop.textShaper());
    // At start-up, Contacts access and then the contact index, held weakly.
    TarnwickApp::hooks().requestContactsAndBuildIndex = [] {
        ContactNameResolver::startWarmUp(ContactNameResolver::shared());
    };
    // The Files collection's file manager location: a FUSE mount served by the collection's extension, where
    // this computer has FUSE.
    std::shared_ptr<platform::desktop::FuseFileProviderHost> fileProviderHost;
    if (platform::desktop::FuseFileProviderHost::fuseIsAvailable()) {
        platform::desktop::FuseFileProviderHost::Environment env;
        env.extension = [](const platform::FileProviderDomain& domain, std::shared_ptr<platform::FileProviderManager> manager) {
            auto provider = FilesFinderProvider::Environment::standard(domain);
            provider.manager = std::move(manager);
            return std::shared_ptr<platform::FileProviderExtension>(FilesFinderProvider::make(std::move(provider)));
        };
        fileProviderHost = std::make_shared<platform::desktop::FuseFileProviderHost>(std::move(env));
        platform::FileProviderDomains::installed() = fileProviderHost;
    }
    int status = 0;
    {
        TarnwickApp app(desktop.loop(), [&] { desktop.loop().stop(); });
        // The one instance's intents on the session bus, while it runs.
        platform::desktop::DBusIntents intents(platform::IntentRegistry::shared());
        SettingsShellHooks::requestTermination = [&] { desktop.loop().stop(); };
        status = desktop.run();
        app.applicationWillTerminate();
    }
    SettingsShellHooks::requestTermination = nullptr;
    // The mount goes with the app.
    if (fileProviderHost) fileProviderHost->shutdown();
    platform::FileProviderDomains::installed() = nullptr;
    setIslandTextShaper(nullptr);
    return status;
}

// Process entry: the low-power daemon or the application on the desktop.
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Services.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tarnwick/SettingsCore/SettingsShellHooks.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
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
    int status = 0;
    {
        TarnwickApp app(desktop.loop(), [&] { desktop.loop().stop(); });
        SettingsShellHooks::requestTermination = [&] { desktop.loop().stop(); };
        status = desktop.run();
        app.applicationWillTerminate();
    }
    SettingsShellHooks::requestTermination = nullptr;
    setIslandTextShaper(nullptr);
    return status;
}

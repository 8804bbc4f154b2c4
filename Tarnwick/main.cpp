// Process entry: the low-power daemon or the application on the desktop.
#include "Foundation/Logger.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tarnwick/Shell/IslandEnvironment.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    if (prepareProcess(argc, argv) == ProcessRole::lowPowerHelper) {
        // The daemon serves the Low Power Mode switch; it joins with the power work and ends at once until then.
        Logger("com.tarnwick.power", "low-power-helper").notice("Low-power helper has nothing to serve yet");
        return 0;
    }

    platform::desktop::DesktopApplication desktop(argc, argv);
    setIslandTextShaper(&desktop.textShaper());
    int status = 0;
    {
        TarnwickApp app(desktop.loop(), [&] { desktop.loop().stop(); });
        status = desktop.run();
        app.applicationWillTerminate();
    }
    setIslandTextShaper(nullptr);
    return status;
}

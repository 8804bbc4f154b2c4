#pragma once

namespace tarnwick {

// Installs what the island asks of the Files area: the retention sweep's schedule at start (which creates the
// shared coordinator and with it the launch scan of interrupted operations) and the drop of files onto an
// island, which pins them in the shared tray.
void installFilesHooks();

}

#pragma once

namespace tarnwick {

// The application's shortcuts and their phrases, offered to the system's assistant.
class TarnwickAppShortcuts {
public:
    // Asks the system to read the shortcuts' parameter values again. No service here reads them, so this
    // only counts the requests until one does.
    static void updateAppShortcutParameters();
    static int parameterUpdateCount();
};

}

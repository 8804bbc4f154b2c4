#pragma once
#include <string>

namespace tarnwick {

// The passwords menu-bar extra's panel, else the passwords application. Neither runs on this desktop, so the
// quick action writes why to "passwords-tile.log" and opens nothing.
void openPasswordsMenuBarExtra();
// Opens the passwords application when one is installed; says so in the log when none is.
void openPasswordsApplication();
// One line to the unified log and to "passwords-tile.log".
void passwordsTileLog(const std::string& message);

}

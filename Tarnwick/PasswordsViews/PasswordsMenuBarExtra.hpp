#pragma once

namespace tarnwick {

// The system's passwords menu-bar extra, else its passwords application. Neither exists on this desktop, so
// nothing opens.
inline void openPasswordsMenuBarExtra() {}

}

#pragma once
// The monitor moved down to the services so that the settings pages can read it.
#include "Tarnwick/SystemServices/SystemPermissionMonitor.hpp"

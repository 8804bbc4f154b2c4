#pragma once
#include <string>
#include <string_view>

namespace tarnwick::timezone {

// Whether ICU knows the identifier as a zone ("Europe/Berlin", "UTC", "GMT+02:00"); an empty or unknown
// one is not.
bool isKnown(std::string_view identifier);
// The identifier of the system's own zone (from TZ or the machine's clock setting).
std::string systemIdentifier();

}

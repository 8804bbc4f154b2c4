#pragma once
#include <string>

#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// Messages, Phone or FaceTime.
bool isCommunicationAppBundle(const std::string& bundleIdentifier);
// Whether a notification's sender looks like an address or a number worth looking up in Contacts.
bool isContactLookupCandidate(const AppNotificationState& notification);

}

#include "Tarnwick/Model/CommunicationAppRules.hpp"

#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {

// Ten numerals or more read as a phone number.
constexpr std::size_t phoneNumberDigits = 10;

}

bool isCommunicationAppBundle(const std::string& bundleIdentifier) {
    const std::string id = text::folding(bundleIdentifier, text::caseInsensitive);
    return id == "com.apple.mobilesms" || id == "com.apple.messages" || id == "com.apple.mobilephone"
        || id.find("facetime") != std::string::npos;
}

bool isContactLookupCandidate(const AppNotificationState& notification) {
    if (isCommunicationAppBundle(notification.bundleIdentifier)) return true;
    if (notification.title.find('@') != std::string::npos) return true;
    return text::wholeNumberCharacterCount(notification.title) >= phoneNumberDigits;
}

}

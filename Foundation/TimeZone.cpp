#include "Foundation/TimeZone.hpp"

#include <memory>

#include <unicode/timezone.h>

namespace tarnwick::timezone {

bool isKnown(std::string_view identifier) {
    if (identifier.empty()) return false;
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), std::int32_t(identifier.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone) return false;
    icu::UnicodeString got;
    zone->getID(got);
    // ICU answers an identifier it does not know with its unknown zone, which is GMT under another name.
    return got != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
}

std::string systemIdentifier() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

}

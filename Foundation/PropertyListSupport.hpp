#pragma once
// Shared by the two property-list formats; not for use outside them.
#include <string>

#include "Foundation/Error.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/Utf8.hpp"

namespace tarnwick {

// The platform's sentence for unreadable data, with what exactly was wrong as the underlying error.
inline Error plistReadError(const std::string& reason) {
    return Error(PropertyList::errorDomain, PropertyList::readCorruptError,
                 "The data couldn’t be read because it isn’t in the correct format.",
                 std::make_shared<const Error>("tarnwick.PropertyList", 1, reason));
}

inline Error plistWriteError(const std::string& reason) {
    return Error(PropertyList::errorDomain, PropertyList::writeInvalidError,
                 "The data couldn’t be written because it isn’t in the correct format.",
                 std::make_shared<const Error>("tarnwick.PropertyList", 2, reason));
}

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string utf16Of(const std::string& text);

}

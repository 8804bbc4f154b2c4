/*
 * Turns an errno value into an Error with the system's sentence, after any given context.
 */
#include "Foundation/Error.hpp"

#include <cstring>

namespace tarnwick {

Error Error::posix(int err, const std::string& context) {
    std::string sentence = std::strerror(err);
    if (!context.empty()) sentence = context + ": " + sentence;
    return Error("NSPOSIXErrorDomain", err, sentence);
}

}

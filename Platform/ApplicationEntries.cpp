/*
 * Holds the process's one entry source, null until assigned through the returned reference.
 */
#include "Platform/ApplicationEntries.hpp"

namespace tarnwick::platform {

std::shared_ptr<ApplicationEntries>& ApplicationEntries::installed() {
    static std::shared_ptr<ApplicationEntries> source;
    return source;
}

}

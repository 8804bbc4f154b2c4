/*
 * Holds one process-wide slot, empty until a backend assigns it.
 */
#include "Platform/FileProviderDomains.hpp"

namespace tarnwick::platform {

std::shared_ptr<FileProviderDomains>& FileProviderDomains::installed() {
    static std::shared_ptr<FileProviderDomains> domains;
    return domains;
}

}

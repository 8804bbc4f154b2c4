/*
 * The function-local static starts out null until a backend assigns through it.
 */
#include "Platform/Sharing.hpp"

namespace tarnwick::platform {

std::shared_ptr<Sharing>& Sharing::installed() {
    static std::shared_ptr<Sharing> sharing;
    return sharing;
}

}

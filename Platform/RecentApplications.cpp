#include "Platform/RecentApplications.hpp"

namespace tarnwick::platform {

std::shared_ptr<RecentApplications>& RecentApplications::installed() {
    static std::shared_ptr<RecentApplications> source;
    return source;
}

}

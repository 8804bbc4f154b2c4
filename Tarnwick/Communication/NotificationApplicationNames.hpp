#pragma once
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Communication/NativeNotificationLiveIntake.hpp"

namespace tarnwick::platform {
class Workspace;
}

namespace tarnwick {

inline constexpr const char* kSystemCenterPrefix = "_system_center_:";

// The identifier with every "_system_center_:" taken out.
std::string withoutSystemCenterPrefix(std::string bundleIdentifier);
// "com.apple.mobilephone" or anything with "facetime" in it, in any case.
bool isCallApplicationIdentifier(const std::string& bundleIdentifier);

// The name to show for an application: its installed entry's name, else one made of the identifier.
std::string applicationDisplayName(const platform::Workspace* workspace, const std::string& bundleIdentifier);
// Whether banners of this application may be attributed live.
bool isLiveCatalogApplication(const std::string& bundleIdentifier);
// The applications a live banner may come from: those seen in the database, those running and this one,
// sorted by identifier.
std::vector<NativeNotificationLiveApplication> liveApplicationCatalog(const platform::Workspace* workspace,
                                                                      const std::set<std::string>& known,
                                                                      const std::string& ownBundleIdentifier);

}

#include "Tarnwick/Apps/AppIconCache.hpp"

namespace tarnwick {

AppIconCache& AppIconCache::shared() {
    static AppIconCache* cache = new AppIconCache();
    return *cache;
}

std::optional<platform::Bitmap> AppIconCache::flatIcon(const std::string&) const { return std::nullopt; }

}

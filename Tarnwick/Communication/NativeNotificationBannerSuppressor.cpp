#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"

namespace tarnwick {

NativeNotificationBannerSuppressor& NativeNotificationBannerSuppressor::shared() {
    static NativeNotificationBannerSuppressor suppressor;
    return suppressor;
}

}

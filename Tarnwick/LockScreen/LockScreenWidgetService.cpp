#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"

namespace tarnwick {

LockScreenWidgetService& LockScreenWidgetService::shared() {
    static LockScreenWidgetService service;
    return service;
}

}

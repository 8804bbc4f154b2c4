#pragma once
#include "Platform/MediaKeyTap.hpp"

namespace tarnwick::platform::desktop {

// The five keys grabbed on every X screen's root window, on an X connection of the tap thread's own. Each
// key is grabbed on its own: one that another client holds (a desktop's media-key daemon, a power manager)
// stays with it, and the tap is refused only when no key could be had. The grab is synchronous, so a key
// the handler passes is replayed to the window that has the focus.
class DesktopMediaKeyTap final : public MediaKeyTap {
public:
    std::shared_ptr<Session> install(Handler handler) override;
};

}

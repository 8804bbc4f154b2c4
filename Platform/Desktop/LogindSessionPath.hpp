#pragma once
#include <QString>

#include <functional>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform::desktop {

inline const QString kLogindSessionAutoPath = QStringLiteral("/org/freedesktop/login1/session/auto");

// The object path of logind's session for this process: the manager's GetSession("auto"), else
// GetSessionByPID. logind answers calls on ".../session/auto" but emits the session's signals (Lock, Unlock,
// PropertiesChanged) only on the session's own path, so whoever follows them subscribes there. `done` runs
// on the main thread with that path, or with the auto path when logind answers neither call.
[[nodiscard]] Cancellable findLogindSessionPath(std::function<void(const QString& path)> done);

}

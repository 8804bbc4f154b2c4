#pragma once
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform {
struct Services;
}

namespace tarnwick::platform::test {

// Records every notification of a services bundle, in the order delivered, as short lines such as
// "screens.didChangeScreenParameters", "menus.didBeginTracking Dock" or "session.screenIsLocked".
class NotificationLog {
public:
    explicit NotificationLog(Services& services);

    const std::vector<std::string>& lines() const { return m_lines; }
    // Only the lines that start with a prefix ("menus.").
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    void clear() { m_lines.clear(); }
    void note(std::string line) { m_lines.push_back(std::move(line)); }

private:
    std::vector<std::string> m_lines;
    CancellableSet m_observers;
};

}

#pragma once

namespace tarnwick {

// The clipboard history. The store and the pasteboard poll join with the clipboard work; until then the
// service records whether it polls.
class ClipboardHistoryService {
public:
    ClipboardHistoryService() = default;
    ClipboardHistoryService(const ClipboardHistoryService&) = delete;
    ClipboardHistoryService& operator=(const ClipboardHistoryService&) = delete;

    void start() { m_polling = true; }
    void stop() { m_polling = false; }
    bool isPolling() const { return m_polling; }

private:
    bool m_polling { false };
};

}

/*
 * Puts a value on the pasteboard and, if it is concealed, starts a timer that clears it again
 * unless the pasteboard has changed since.
 */
#include "Platform/Pasteboard.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"

namespace tarnwick {

void PasswordVault::copyToPasteboard(const std::string& value, bool concealed) {
    std::shared_ptr<platform::Pasteboard> pasteboard =
        platform::Services::isInstalled() ? platform::services().pasteboard : nullptr;
    std::int64_t changeCount = 0;
    if (pasteboard) {
        platform::PasteboardItem item;
        item.setString(platform::pasteboardType::string, value);
        if (concealed) item.setString(platform::pasteboardType::concealed, "");
        pasteboard->clearContents();
        pasteboard->writeObjects({ item });
        // Read after the write, so the number stands for this very copy. A later copy changes it,
        // and the timer then leaves the pasteboard alone.
        changeCount = pasteboard->changeCount();
    }
    noteActivity();
    if (isPracticeVault()) practiceCopyCount = practiceCopyCount.get() + 1;
    // Comes before the return below, so a plain copy also ends the timer of an earlier concealed
    // one.
    m_clipboardTimer.cancel();
    if (!concealed || !pasteboard) return;
    // Holds the pasteboard and the count only, so a pending clear outlives a lock.
    std::weak_ptr<platform::Pasteboard> weakPasteboard = pasteboard;
    m_clipboardTimer.start(clipboardClearDelay, [weakPasteboard, changeCount] {
        auto board = weakPasteboard.lock();
        if (board && board->changeCount() == changeCount) board->clearContents();
    });
}

}

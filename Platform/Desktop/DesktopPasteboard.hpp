#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Platform/Pasteboard.hpp"

class QObject;

namespace tarnwick::platform::desktop {

// The X11 clipboard (CLIPBOARD selection). Types map to MIME types; concealed data carries the
// password-manager hint that clipboard managers honour. Other clients see the first item we write.
// Another application's content is fetched type by type as it is asked for: `string` fetches that type
// alone and `types` the owner's list of targets; only `pasteboardItems` fetches every type. Each fetch
// waits on the main thread for the owner, as long as Qt's X11 clipboard allows (5 s).
class DesktopPasteboard final : public Pasteboard {
public:
    DesktopPasteboard();
    ~DesktopPasteboard() override;
    std::int64_t changeCount() const override { return m_changeCount; }
    std::vector<PasteboardItem> pasteboardItems() const override;
    std::int64_t clearContents() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;
    std::optional<std::string> string(std::string_view type = pasteboardType::string) const override;
    std::vector<std::string> types() const override;

private:
    // What we wrote while we still own the clipboard; null when another application's content is there.
    const std::vector<PasteboardItem>* ownContent() const;

    std::unique_ptr<QObject> m_context;
    std::int64_t m_changeCount { 0 };
    bool m_writing { false };
    // X holds one item: while we own the clipboard, what we wrote, every item of it.
    std::vector<PasteboardItem> m_written;
};

}

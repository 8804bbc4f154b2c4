#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Platform/Pasteboard.hpp"

class QObject;

namespace tarnwick::platform::desktop {
class X11SelectionReader;
}

namespace tarnwick::platform::desktop {

// The X11 clipboard (CLIPBOARD selection). Types map to MIME types; concealed data carries the
// password-manager hint that clipboard managers honour. Other clients see the first item we write.
// Another application's content is fetched type by type as it is asked for: `string` fetches that type
// alone and `types` the owner's list of targets; only `pasteboardItems` fetches every type. Each of those
// waits on the main thread for the owner, as long as Qt's X11 clipboard allows (5 s); `readTypes` and
// `readData` never do: they fetch on a connection and thread of their own, at most 1 s for each answer.
// The change count moves with Qt's owner-change notice, so reading it asks nothing of the X server.
// File URLs go out as a URI list under both "text/uri-list" and the file managers' copied-files target.
class DesktopPasteboard final : public Pasteboard {
public:
    DesktopPasteboard();
    ~DesktopPasteboard() override;
    std::int64_t changeCount() const override { return m_changeCount; }
    // Qt hears of every owner change through XFixes.
    bool announcesChanges() const override { return true; }
    std::vector<PasteboardItem> pasteboardItems() const override;
    std::int64_t clearContents() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;
    std::optional<std::string> string(std::string_view type = pasteboardType::string) const override;
    std::vector<std::string> types() const override;
    void readTypes(std::function<void(std::vector<std::string>)> completion) const override;
    void readData(std::string_view type, std::uint64_t byteLimit, std::function<void(PasteboardRead)> completion) const override;

private:
    // What we wrote while we still own the clipboard; null when another application's content is there.
    const std::vector<PasteboardItem>* ownContent() const;

    std::unique_ptr<QObject> m_context;
    std::int64_t m_changeCount { 0 };
    bool m_writing { false };
    // X holds one item: while we own the clipboard, what we wrote, every item of it.
    std::vector<PasteboardItem> m_written;
    std::unique_ptr<X11SelectionReader> m_reader;
};

}

/*
 * Bridges the application's pasteboard to the X11 clipboard through QClipboard, and keeps a full
 * copy of what the application itself wrote. While the application owns the clipboard and that
 * copy is not empty, reads are answered from it; otherwise they go to Qt's mime data or, for the
 * asynchronous reads, to the selection reader. A change by another client raises the change count
 * and drops the copy, and m_writing keeps our own writes from being taken for one. Call
 * clearContents before a fresh write: a further write while we still own the clipboard only
 * extends the copy and does not reach other clients.
 */
#include "Platform/Desktop/DesktopPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Desktop/X11SelectionReader.hpp"

namespace tarnwick::platform::desktop {

namespace {

// Pasteboard types and the MIME types of the X11 clipboard; other types pass by their own name.
struct TypeName {
    std::string_view type;
    const char* mime;
};
constexpr TypeName kTypes[] = {
    { pasteboardType::string, "text/plain;charset=utf-8" },
    { pasteboardType::fileURL, "text/uri-list" },
    { pasteboardType::png, "image/png" },
    { pasteboardType::tiff, "image/tiff" },
    { pasteboardType::concealed, "x-kde-passwordManagerHint" },
};

// A type outside the table is its own MIME name, so one such as text/html passes out and back
// through typeOf unchanged.
QString mimeOf(std::string_view type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.mime;
    return QString::fromUtf8(type.data(), qsizetype(type.size()));
}

std::string typeOf(const QString& mime) {
    for (const auto& t : kTypes)
        if (mime == t.mime) return std::string(t.type);
    // X11 clients offer text under several names; folding them into one type lets callers ask for
    // string alone. These aliases work inwards only, as mimeOf answers with the table's name.
    if (mime == "text/plain" || mime == "UTF8_STRING" || mime == "STRING" || mime == "TEXT")
        return std::string(pasteboardType::string);
    return mime.toStdString();
}

// The targets of a text, best first; "STRING" is Latin-1.
const std::vector<std::string> textTargets { "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING" };
// The file managers' copied files: the operation, then one URI a line.
constexpr const char* copiedFilesTarget = "x-special/gnome-copied-files";

// Targets that say something of the selection rather than holding content.
bool isMetaTarget(const std::string& target) {
    // The last test is a prefix match, since rfind from position 0 can match only at the start:
    // INSERT_SELECTION and INSERT_PROPERTY are both caught.
    return target == "TARGETS" || target == "MULTIPLE" || target == "TIMESTAMP" || target == "SAVE_TARGETS"
        || target == "DELETE" || target.rfind("INSERT_", 0) == 0;
}

std::string utf8OfLatin1(const Bytes& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        if (b < 0x80) out += char(b);
        else {
            // Latin-1 codes equal the first 256 Unicode code points, so a byte from 0x80 up
            // becomes two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The length is passed so that a zero byte inside the text does not end the copy early.
QByteArray raw(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

const QMimeData* clipboardData() {
    // The mime data belongs to QClipboard: use it at once, and neither delete it nor keep the
    // pointer.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && !data->formats().isEmpty() ? data : nullptr;
}

// One type of another application's content; the text type through Qt's text conversion, which knows
// the older X11 text targets.
std::optional<Bytes> fetch(const QMimeData& data, std::string_view type) {
    if (type == pasteboardType::string) {
        if (!data.hasText()) return std::nullopt;
        const QByteArray text = data.text().toUtf8();
        return Bytes(text.begin(), text.end());
    }
    const QString mime = mimeOf(type);
    if (!data.hasFormat(mime)) return std::nullopt;
    const QByteArray bytes = data.data(mime);
    return Bytes(bytes.begin(), bytes.end());
}

}

DesktopPasteboard::DesktopPasteboard() : m_context(std::make_unique<QObject>()) {
    m_reader = std::make_unique<X11SelectionReader>(x11::displayName());
    // A notice raised by our own clear or write must not count, as it would raise m_changeCount
    // again and throw away m_written. m_context is the receiver, so destroying it ends the
    // connection.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, m_context.get(), [this] {
        if (m_writing) return;
        ++m_changeCount;
        m_written.clear();
        changeCountDidChange.emit();
    });
}

// Defined here, where QObject and X11SelectionReader are complete types, as the unique_ptr members
// need to delete them.
DesktopPasteboard::~DesktopPasteboard() = default;

const std::vector<PasteboardItem>* DesktopPasteboard::ownContent() const {
    // Both tests matter: after a clear there is nothing written to return, and after another
    // client takes over the copy remains until Qt's notice arrives.
    return QGuiApplication::clipboard()->ownsClipboard() && !m_written.empty() ? &m_written : nullptr;
}

std::vector<PasteboardItem> DesktopPasteboard::pasteboardItems() const {
    if (const auto* own = ownContent()) return *own;
    const QMimeData* data = clipboardData();
    if (!data) return {};
    PasteboardItem item;
    for (const QString& mime : data->formats()) {
        const std::string type = typeOf(mime);
        // Several MIME names can map to one type, such as UTF8_STRING and TEXT; once one has
        // yielded bytes the others are not fetched.
        if (item.data.count(type)) continue;
        if (auto bytes = fetch(*data, type)) item.setData(type, std::move(*bytes));
    }
    return { item };
}

std::optional<std::string> DesktopPasteboard::string(std::string_view type) const {
    if (ownContent()) return Pasteboard::string(type);
    const QMimeData* data = clipboardData();
    if (!data) return std::nullopt;
    auto bytes = fetch(*data, type);
    if (!bytes) return std::nullopt;
    return stringOf(*bytes);
}

std::vector<std::string> DesktopPasteboard::types() const {
    if (ownContent()) return Pasteboard::types();
    std::vector<std::string> out;
    if (const QMimeData* data = clipboardData())
        for (const QString& mime : data->formats())
            if (auto type = typeOf(mime); std::find(out.begin(), out.end(), type) == out.end()) out.push_back(std::move(type));
    return out;
}

std::int64_t DesktopPasteboard::clearContents() {
    m_writing = true;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_writing = false;
    // The copy is emptied and the count raised before the signal, so a listener reading back sees
    // the cleared state. The count is raised by hand because the m_writing guard ignores Qt's
    // notice.
    m_written.clear();
    ++m_changeCount;
    changeCountDidChange.emit();
    return m_changeCount;
}

bool DesktopPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
    // The X11 clipboard holds one item: the first written after a clear, or every file URL of the items.
    if (items.empty()) return false;
    if (!m_written.empty() && QGuiApplication::clipboard()->ownsClipboard()) {
        m_written.insert(m_written.end(), items.begin(), items.end());
        return true;
    }
    auto* data = new QMimeData;
    // One item without a file URL is enough to make this false, and then only the first item goes
    // out. The dereference below relies on every item having a URL.
    const bool files = std::all_of(items.begin(), items.end(), [](const PasteboardItem& i) { return i.data.count(std::string(pasteboardType::fileURL)) > 0; });
    if (files) {
        const auto uris = uriListEntries(stringOf(*dataOfItems(items, pasteboardType::fileURL)));
        data->setData("text/uri-list", raw(uriList(uris)));
        std::string copied = "copy";
        for (const auto& uri : uris) copied += "\n" + uri;
        data->setData(copiedFilesTarget, raw(copied));
    }
    for (const auto& [type, bytes] : items.front().data) {
        // The joined list is already set, and the first item's lone URL would replace it. The
        // first item's other types still go out beside the list.
        if (files && type == pasteboardType::fileURL) continue;
        const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        if (type == pasteboardType::string) data->setText(QString::fromUtf8(raw));
        else data->setData(mimeOf(type), raw);
    }
    m_writing = true;
    // QClipboard takes ownership of data here, so it is not deleted in this method.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    m_written.insert(m_written.end(), items.begin(), items.end());
    return true;
}

void DesktopPasteboard::readTypes(std::function<void(std::vector<std::string>)> completion) const {
    if (ownContent()) return Pasteboard::readTypes(std::move(completion));
    const RunLoop* loop = &RunLoop::main();
    // The reader answers off the main thread, so the result is posted to the main loop. The lambda
    // does not capture this, so it does not depend on the pasteboard still existing.
    m_reader->targets([loop, completion = std::move(completion)](std::vector<std::string> targets) mutable {
        std::vector<std::string> types;
        for (const auto& target : targets) {
            if (isMetaTarget(target)) continue;
            auto type = typeOf(QString::fromStdString(target));
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
        }
        RunLoop::postIfAlive(loop, [completion = std::move(completion), types = std::move(types)]() mutable { completion(std::move(types)); });
    });
}

void DesktopPasteboard::readData(std::string_view type, std::uint64_t byteLimit, std::function<void(PasteboardRead)> completion) const {
    if (ownContent()) return Pasteboard::readData(type, byteLimit, std::move(completion));
    const RunLoop* loop = &RunLoop::main();
    const std::vector<std::string> candidates = type == pasteboardType::string ? textTargets
                                                                               : std::vector<std::string> { mimeOf(type).toStdString() };
    m_reader->read(candidates, byteLimit, [loop, completion = std::move(completion)](std::string target, PasteboardRead read) mutable {
        // The reader reports which candidate was answered; only STRING needs converting for the
        // caller to receive UTF-8.
        if (read.bytes && target == "STRING") read.bytes = bytesOf(utf8OfLatin1(*read.bytes));
        RunLoop::postIfAlive(loop, [completion = std::move(completion), read = std::move(read)]() mutable { completion(std::move(read)); });
    });
}

}

/*
 * Works out which part of a file name the rename field selects first, and builds the popover that
 * edits the name and submits it. Ranges are counted in UTF-16 units and turned into byte offsets
 * just before the text field gets them, with both steps decoding through the same helper so that
 * they agree on character boundaries. Keystrokes go through a binding into the session's draft.
 * Submitting hands over to the session's commitRename, while cancelling clears its rename ID.
 */
#include "Tarnwick/Files/FilesRenameEditor.hpp"

#include <algorithm>

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// The code point at byte `i` and its length in bytes; a stray byte counts as one character.
std::pair<char32_t, std::size_t> decodeAt(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and the mask below keeps its payload bits. For "é" (C3 A9),
    // n is 2, C3 & 1F gives 3, and (3 << 6) | 29 gives E9. A sequence cut off by the end of the
    // string falls back to length 1, so callers always advance and never read past the end.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return { c, 1 };
        cp = (cp << 6) | (b & 0x3F);
    }
    return { cp, n };
}

bool isWhitespace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t utf16Length(const std::string& s, std::size_t from, std::size_t to) {
    std::size_t units = 0;
    for (std::size_t i = from; i < to;) {
        const auto [cp, n] = decodeAt(s, i);
        // Code points from 0x10000 up take a surrogate pair, so an emoji of four bytes counts as
        // two units and "é" as one.
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return units;
}

}

FilesTextRange renameSelectionRange(const std::string& name, bool isFolder) {
    const FilesTextRange whole { 0, utf16Length(name, 0, name.size()) };
    if (isFolder) return whole;
    const auto dot = name.rfind('.');
    // With no dot, or only a leading one as in ".profile", there is no extension to spare. In
    // "archive.tar.gz" the last dot is at byte 11, so the selection is {0, 11} and covers
    // "archive.tar".
    if (dot == std::string::npos || dot == 0) return whole;
    if (dot + 1 == name.size()) return whole;
    for (std::size_t i = dot + 1; i < name.size();) {
        const auto [cp, n] = decodeAt(name, i);
        // A blank after the last dot means the rest is not taken for an extension: "Dr. Smith" is
        // selected whole.
        if (isWhitespace(cp)) return whole;
        i += n;
    }
    return { 0, utf16Length(name, 0, dot) };
}

std::pair<std::size_t, std::size_t> utf16RangeToBytes(const std::string& text, const FilesTextRange& range) {
    const std::size_t total = utf16Length(text, 0, text.size());
    const std::size_t location = std::min(range.location, total);
    // The length is clamped against what remains after the location, not added first, so a huge
    // length cannot overflow the sum.
    const std::size_t end = location + std::min(range.length, total - location);
    std::size_t units = 0, from = text.size(), to = text.size();
    for (std::size_t i = 0; i <= text.size();) {
        // The size of the text doubles as "not found yet". An offset inside a surrogate pair moves
        // to the next character: in "😀a", location 1 gives byte 4, because the count jumps from 0
        // to 2.
        if (units >= location && from == text.size()) from = i;
        if (units >= end) {
            to = i;
            break;
        }
        if (i == text.size()) break;
        const auto [cp, n] = decodeAt(text, i);
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return { std::min(from, to), to };
}

ui::View FilesRenameField::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto [from, to] = utf16RangeToBytes(text.get(), initialSelection);
    ui::TextField field { "Filename", text };
    field.onSubmit = onSubmit;
    field.onEscape = onCancel;
    field.initialSelection = ui::TextSelection { from, to };
    // The system font size, scaled with the island.
    return ui::View(field).font(ui::Font::system(13 * f)).accessibilityLabel("Filename");
}

std::string FilesRenameEditor::title() const { return entry.kind == FilesEntryKind::folder ? "Rename Folder" : "Rename File"; }

bool FilesRenameEditor::canRename() const {
    // An empty draft or a running operation blocks renaming. The result is a value of the moment,
    // which is why the body observes both objects it depends on.
    return session && !session->renameDraft->empty() && !(operations && operations->isBusy());
}

void FilesRenameEditor::cancel() const {
    if (!session) return;
    session->renameID = std::nullopt;
    session->updateIslandHold();
}

void FilesRenameEditor::rename() const {
    // Without a session, a store and a coordinator this does nothing. The coordinator is a plain
    // pointer, so it must outlive the view and its callbacks.
    if (session && store && operations) session->commitRename(store, *operations);
}

ui::View FilesRenameEditor::body(const ui::Environment& env) const {
    if (!session) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The callbacks capture a copy of the editor, since they may run after this value is gone. The
    // copy also shares ownership of the session.
    const auto self = *this;
    std::weak_ptr<FilesActivitySession> weak = session;
    // The binding holds the session weakly. Once the session is gone, it reads as empty text and
    // drops what is written.
    const ui::Binding<std::string> draft([weak] { auto s = weak.lock(); return s ? s->renameDraft.get() : std::string(); },
                                         [weak](std::string v) {
                                             if (auto s = weak.lock()) s->renameDraft = std::move(v);
                                         });
    ui::Views rows { ui::Text(title()).font(ui::Font::system(14 * f, ui::Weight::semibold)),
                     ui::View(FilesRenameField { draft, renameSelectionRange(entry.name, entry.kind == FilesEntryKind::folder),
                                                 [self] { self.rename(); }, [self] { self.cancel(); } })
                         .frame(ui::height(22 * f)),
                     ui::Text("Changes the original filename.").font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary) };
    if (operations && operations->lastError->has_value())
        rows.push_back(ui::Text(*operations->lastError.get()).font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary));
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 8 * f,
                              { ui::keyboardShortcut(ui::Button("Cancel", [self] { self.cancel(); }), ui::KeyboardShortcut::cancelAction,
                                                     [self] { self.cancel(); }),
                                ui::Spacer(),
                                ui::keyboardShortcut(ui::View(ui::Button("Rename", [self] { self.rename(); })).disabled(!canRename()),
                                                     ui::KeyboardShortcut::defaultAction, [self] { self.rename(); }, canRename()) }));
    ui::View editor = ui::VStack(ui::HorizontalAlignment::leading, 12 * f, std::move(rows)).padding(16 * f).frame(ui::width(340 * f));
    // The error line and the state of the Rename button are computed while the body is built, so
    // changes in the session or the coordinator have to trigger a rebuild.
    editor = editor.observe(*session);
    if (operations) editor = editor.observe(*operations);
    return editor;
}

}

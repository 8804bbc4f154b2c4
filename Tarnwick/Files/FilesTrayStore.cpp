#include "Tarnwick/Files/FilesTrayStore.hpp"

#include <algorithm>

#include "Foundation/SerialQueue.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"

namespace tarnwick {

namespace {

SerialQueue& relocationQueue() {
    static SerialQueue queue("tarnwick.files.tray.relocation");
    return queue;
}

}

void FilesTrayStore::setFolderViewer(bool isViewing, const void* viewer) {
    if (isViewing) {
        m_folderViewers.insert(viewer);
        return;
    }
    if (m_folderViewers.erase(viewer) == 0 || !m_folderViewers.empty()) return;
    displayedFolder.reset();
    if (!browsedEntries->empty()) browsedEntries = std::vector<FilesTrayEntry> {};
}

std::shared_ptr<FilesTrayStore> FilesTrayStore::shared() {
    static const auto store = std::make_shared<FilesTrayStore>();
    return store;
}

Task<std::vector<Uuid>> FilesTrayStore::addFiles(std::vector<std::filesystem::path> urls) {
    auto building = onQueue(relocationQueue(), [urls] {
        std::vector<Result<FilesTrayEntry>> made;
        for (const auto& url : urls) made.push_back(makeTrayEntry(url, Uuid::random()));
        return made;
    });
    const auto made = co_await building;
    std::vector<Uuid> ids;
    std::string messages;
    for (const auto& result : made) {
        if (!result) {
            messages += (messages.empty() ? "" : "\n") + result.error().localizedDescription();
            continue;
        }
        const auto& list = entries.get();
        const auto existing = std::find_if(list.begin(), list.end(), [&](const FilesTrayEntry& e) {
            return e.identity.isSameItem(result->identity) || e.url.lexically_normal() == result->url.lexically_normal();
        });
        if (existing != list.end()) {
            ids.push_back(existing->id);
            continue;
        }
        ids.push_back(result->id);
        entries.modify([&](std::vector<FilesTrayEntry>& l) { l.push_back(*result); });
    }
    if (!ids.empty()) {
        if (const auto saved = persist(); !saved)
            messages = "Changes to the Files tray are not saved. " + saved.error().localizedDescription() +
                       (messages.empty() ? "" : "\n" + messages);
    }
    if (!messages.empty()) lastError = std::optional<std::string>(messages);
    co_return ids;
}

std::optional<FilesTrayEntry> FilesTrayStore::entry(const Uuid& id) const {
    for (const auto* list : { &entries.get(), &browsedEntries.get() })
        for (const auto& e : *list)
            if (e.id == id) return e;
    return std::nullopt;
}

Task<Status> FilesTrayStore::relocateEntry(Uuid id, std::filesystem::path url) {
    auto building = onQueue(relocationQueue(), [id, url] { return makeTrayEntry(url, id); });
    auto fresh = co_await building;
    if (!fresh) co_return Status(fresh.error());
    const auto& list = entries.get();
    const bool held = std::any_of(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
    if (!held) co_return Status();
    entries.modify([&](std::vector<FilesTrayEntry>& l) {
        for (auto& e : l)
            if (e.id == id) e = *fresh;
    });
    co_return persist();
}

}

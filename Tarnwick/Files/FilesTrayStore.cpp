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

/*
 * Hands out folder watches owned by their callers and fires them on request. m_watches holds weak
 * references, so a watch drops out of fire and watchedFolders once its last owner lets go or
 * cancel clears its handler.
 */
#include "Platform/Sim/SimFolderWatch.hpp"

namespace tarnwick::platform::sim {

namespace fs = std::filesystem;

struct FolderWatch::SimWatch final : Watch {
    fs::path folder;
    Handler handler;
    void cancel() override { handler = nullptr; }
};

std::shared_ptr<platform::FolderWatch::Watch> FolderWatch::watch(const fs::path& folder, Handler handler) {
    if (unwatchable.count(folder)) return nullptr;
    auto w = std::make_shared<SimWatch>();
    w->folder = folder;
    w->handler = std::move(handler);
    m_watches.push_back(w);
    ++watchesMade;
    return w;
}

void FolderWatch::fire(const fs::path& folder, unsigned events) {
    std::vector<std::shared_ptr<SimWatch>> live;
    for (const auto& weak : m_watches)
        if (auto w = weak.lock(); w && w->handler && w->folder == folder) live.push_back(w);
    // Handlers run from this owned list because one may add a watch and reallocate m_watches. Each
    // handler is reread, so a watch cancelled by an earlier one stays silent.
    for (const auto& w : live)
        if (auto handler = w->handler) handler(events);
}

std::vector<fs::path> FolderWatch::watchedFolders() const {
    std::vector<fs::path> folders;
    for (const auto& weak : m_watches)
        if (auto w = weak.lock(); w && w->handler) folders.push_back(w->folder);
    return folders;
}

}

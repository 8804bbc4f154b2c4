#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/FolderWatch.hpp"

namespace tarnwick::platform {

// The folders a store of files reads (a root and its subfolders), watched so that a burst of changes (a
// sync tool's pass, an editor's save in several steps) becomes one notice after `coalescing` seconds.
class WatchedFolders {
public:
    WatchedFolders(std::shared_ptr<FolderWatch> watcher, double coalescing, std::function<void()> notice)
        : m_watcher(std::move(watcher)), m_coalescing(coalescing), m_notice(std::move(notice)) {}
    ~WatchedFolders() { stop(); }

    bool canWatch() const { return m_watcher != nullptr; }
    bool isWatching() const { return !m_watches.empty(); }
    bool isNoticePending() const { return m_noticePending; }

    // Watches exactly `wanted`. A change in `root` calls `rootChanged` before the notice, since the
    // subfolders to watch may have changed with it.
    void watch(const std::set<std::filesystem::path>& wanted, const std::filesystem::path& root,
               const std::function<void()>& rootChanged) {
        if (!m_watcher) return;
        for (auto it = m_watches.begin(); it != m_watches.end();) {
            if (wanted.contains(it->first)) {
                ++it;
                continue;
            }
            if (it->second) it->second->cancel();
            it = m_watches.erase(it);
        }
        std::weak_ptr<int> alive = m_alive;
        for (const auto& folder : wanted) {
            if (m_watches.contains(folder)) continue;
            const bool isRoot = folder == root;
            auto watch = m_watcher->watch(folder, [this, alive, isRoot, rootChanged](unsigned) {
                if (!alive.lock()) return;
                if (isRoot && rootChanged) rootChanged();
                changed();
            });
            if (watch) m_watches[folder] = std::move(watch);
        }
    }

    void stop() {
        for (auto& [path, watch] : m_watches)
            if (watch) watch->cancel();
        m_watches.clear();
        m_pendingNotice.cancel();
        m_pendingNotice = {};
        m_noticePending = false;
    }

private:
    void changed() {
        if (m_noticePending) return;
        m_noticePending = true;
        std::weak_ptr<int> alive = m_alive;
        m_pendingNotice = MainQueue::shared().after(m_coalescing, [this, alive] {
            if (!alive.lock()) return;
            m_noticePending = false;
            if (m_notice) m_notice();
        });
    }

    std::shared_ptr<FolderWatch> m_watcher;
    double m_coalescing;
    std::function<void()> m_notice;
    std::map<std::filesystem::path, std::shared_ptr<FolderWatch::Watch>> m_watches;
    WorkItem m_pendingNotice;
    bool m_noticePending { false };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

// The handlers of a store's change notices. `first` runs when the first handler comes and `last` when the
// last one goes, so that the store watches its folders only while someone listens.
class FolderObservers {
public:
    Cancellable add(std::function<void()> handler, const std::function<void()>& first, std::function<void()> last) {
        auto observer = std::make_shared<Observer>();
        observer->handler = std::move(handler);
        m_observers.push_back(observer);
        if (m_observers.size() == 1 && first) first();
        std::weak_ptr<int> alive = m_alive;
        return Cancellable([this, alive, last = std::move(last), weak = std::weak_ptr<Observer>(observer)] {
            auto o = weak.lock();
            if (!o || !alive.lock()) return;
            o->alive = false;
            std::erase(m_observers, o);
            if (m_observers.empty() && last) last();
        });
    }

    // A handler removed while others run is not called.
    void notify() const {
        const auto observers = m_observers;
        for (const auto& o : observers)
            if (o->alive && o->handler) o->handler();
    }

private:
    struct Observer {
        std::function<void()> handler;
        bool alive { true };
    };
    std::vector<std::shared_ptr<Observer>> m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}

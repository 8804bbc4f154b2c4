#pragma once
#include <cstddef>
#include <deque>
#include <vector>

namespace tarnwick::ui::detail {

// Lists a walk of the element tree fills as it goes, one for each walk under way: their room is reused from walk to
// walk, so a walk allocates none. Walks are on one thread at a time per tree, and nest.
template <class T> struct PooledLists {
    std::deque<std::vector<T>> lists;  // a deque, so a list in use stays where it is as more are added
    std::size_t depth { 0 };
};
template <class T> PooledLists<T>& pooledLists() {
    thread_local PooledLists<T> pool;
    return pool;
}

template <class T> class PooledList {
public:
    PooledList() {
        auto& pool = pooledLists<T>();
        if (pool.depth == pool.lists.size()) pool.lists.emplace_back();
        m_list = &pool.lists[pool.depth++];
        m_list->clear();
    }
    ~PooledList() { --pooledLists<T>().depth; }
    PooledList(const PooledList&) = delete;
    PooledList& operator=(const PooledList&) = delete;
    std::vector<T>& operator*() { return *m_list; }
    std::vector<T>* operator->() { return m_list; }

private:
    std::vector<T>* m_list;
};

}

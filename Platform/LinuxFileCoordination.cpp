/*
 * Keeps a list of the paths in use and makes a caller wait until neither of its two paths clashes
 * with one of them. coordinate takes both claims, runs the accessor without holding the mutex and
 * gives the claims back on the way out, which wakes the waiters to look again. Cancelling a
 * coordinator ends its wait with ECANCELED.
 */
#include "Platform/LinuxFileCoordination.hpp"

#include <atomic>
#include <cerrno>
#include <vector>

namespace tarnwick::platform {

namespace fs = std::filesystem;

namespace {

class LocalCoordinator final : public FileCoordinator {
public:
    explicit LocalCoordinator(LinuxFileCoordination& owner) : m_owner(owner) {}
    void itemDidMove(const fs::path&, const fs::path&) override {}
    // The flag is set before wakeAll takes the mutex, so a waiter either sees it or is already
    // asleep and gets the wake-up. The owner has to outlive its coordinators.
    void cancel() override {
        m_cancelled = true;
        m_owner.wakeAll();
    }
    bool isCancelled() const { return m_cancelled; }

private:
    LinuxFileCoordination& m_owner;
    std::atomic<bool> m_cancelled { false };
};

// One path holds the other (or they are equal), compared by whole components.
bool overlaps(const fs::path& a, const fs::path& b) {
    // "/a/b" holds "/a/b/c" but not "/a/bc", which a comparison of plain text would match.
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib)
        if (*ia != *ib) return false;
    return true;
}

}

std::shared_ptr<FileCoordinator> LinuxFileCoordination::makeCoordinator() {
    return std::make_shared<LocalCoordinator>(*this);
}

void LinuxFileCoordination::wakeAll() {
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

bool LinuxFileCoordination::conflicts(const Claim& claim) const {
    for (const auto& held : m_held)
        if ((held.writes || claim.writes) && overlaps(held.path, claim.path)) return true;
    return false;
}

Status LinuxFileCoordination::coordinate(FileCoordinator& coordinator, const fs::path& source, Access sourceAccess,
                                         const fs::path& destination, Access destinationAccess,
                                         const Accessor& accessor) {
    // The cast is unchecked, so the coordinator has to come from makeCoordinator.
    auto& local = static_cast<LocalCoordinator&>(coordinator);
    const std::vector<Claim> claims { { source.lexically_normal(), sourceAccess != Access::reading },
                                      { destination.lexically_normal(), destinationAccess != Access::reading } };
    // List iterators stay valid while other calls insert and erase their own claims.
    std::vector<std::list<Claim>::iterator> taken;
    {
        std::unique_lock lock(m_mutex);
        // Both claims are taken together, so two coordinations never hold one item each and wait for the other.
        m_changed.wait(lock, [&] {
            return local.isCancelled() || (!conflicts(claims[0]) && !conflicts(claims[1]));
        });
        if (local.isCancelled()) return Error::posix(ECANCELED);
        for (const auto& c : claims) taken.push_back(m_held.insert(m_held.end(), c));
    }
    // A destructor gives the claims back even when the accessor throws.
    struct Release {
        LinuxFileCoordination& self;
        std::vector<std::list<Claim>::iterator>& taken;
        ~Release() {
            std::lock_guard lock(self.m_mutex);
            for (auto it : taken) self.m_held.erase(it);
            self.m_changed.notify_all();
        }
    } release { *this, taken };
    accessor(source, destination, coordinator);
    return {};
}

}

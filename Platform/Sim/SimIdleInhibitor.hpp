/*
 * Imitates an idle inhibitor by keeping a list of holds. inhibit counts the request at once but
 * posts the rest to the loop, where the hold is recorded and its number passed to the completion.
 * release only marks a hold, so the list keeps the full history and heldCount counts the unmarked
 * ones.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/IdleInhibitor.hpp"

namespace tarnwick::platform::sim {

// Records every hold; answers on the loop's next turn, or with none while `refuses` is set.
class SimIdleInhibitor final : public IdleInhibitor {
public:
    struct Hold {
        std::uint32_t number { 0 };
        std::string who;
        std::string why;
        bool released { false };
    };

    explicit SimIdleInhibitor(RunLoop& loop) : m_loop(loop) {}

    void inhibit(const std::string& who, const std::string& why, Completion completion) override {
        ++m_requests;
        // Read at the time of the call, so changing `refuses` before the loop turns does not alter
        // this answer.
        const bool refusing = refuses;
        m_loop.post([this, alive = std::weak_ptr<int>(m_alive), who, why, refusing, completion = std::move(completion)] {
            if (!alive.lock()) return;
            if (refusing) {
                if (completion) completion(std::nullopt);
                return;
            }
            // Holds are not erased, so size plus one gives unique numbers: 1, then 2, even after
            // the first is released.
            m_holds.push_back({ std::uint32_t(m_holds.size() + 1), who, why, false });
            if (completion) completion(m_holds.back().number);
        });
    }
    void release(std::uint32_t hold) override {
        for (auto& h : m_holds)
            if (h.number == hold) h.released = true;
    }

    bool refuses { false };
    const std::vector<Hold>& holds() const { return m_holds; }
    int requests() const { return m_requests; }
    int heldCount() const {
        int n = 0;
        for (const auto& h : m_holds) n += h.released ? 0 : 1;
        return n;
    }

private:
    RunLoop& m_loop;
    std::vector<Hold> m_holds;
    int m_requests { 0 };
    // Expires with this object; a posted answer that finds it gone returns without touching `this`
    // or calling the completion.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}

#pragma once
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "Platform/Sharing.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::sim {

// A service the test chose in a picker; the test ends it with `share` or `fail`.
class SimSharingService final : public SharingService {
public:
    explicit SimSharingService(std::string title) : m_title(std::move(title)) {}
    std::string title() const override { return m_title; }
    // Each report is taken before it runs, so whatever it ends may let the service go.
    void share() {
        if (auto report = std::exchange(didShareItems, nullptr)) report();
    }
    void fail(const std::string& error) {
        if (auto report = std::exchange(didFailToShareItems, nullptr)) report(error);
    }

private:
    std::string m_title;
};

class SimSharing;

// This system offers no sharing services: a shown picker closes on the next turn without a choice, unless
// the test holds it open and answers it itself.
class SimSharingPicker final : public SharingServicePicker, public std::enable_shared_from_this<SimSharingPicker> {
public:
    SimSharingPicker(SimSharing& owner, std::vector<std::filesystem::path> items) : items(std::move(items)), m_owner(owner) {}
    void show(const Rect& relativeTo, const std::shared_ptr<Panel>& panel, int preferredEdge) override;
    void close() override { choose(nullptr); }
    // Ends the picker with this choice; nothing once it has ended.
    void choose(std::shared_ptr<SharingService> service);

    const std::vector<std::filesystem::path> items;
    bool shown { false };
    bool ended { false };
    Rect shownRelativeTo;
    int shownEdge { 0 };

private:
    SimSharing& m_owner;
};

class SimSharing final : public Sharing {
public:
    explicit SimSharing(RunLoop& loop) : m_loop(loop) {}
    std::shared_ptr<SharingServicePicker> makePicker(std::vector<std::filesystem::path> items) override;

    // Shown pickers wait for the test instead of closing by themselves.
    bool holdsPickers { false };
    // Every picker made, oldest first.
    std::vector<std::shared_ptr<SimSharingPicker>> pickers;

private:
    friend class SimSharingPicker;
    RunLoop& m_loop;
};

}

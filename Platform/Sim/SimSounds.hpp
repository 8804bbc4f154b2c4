#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Sounds.hpp"

namespace tarnwick::platform::sim {

// Records what would have played.
class SimSounds final : public Sounds {
public:
    void play(std::string_view name) override { played.emplace_back(name); }
    std::shared_ptr<Sound> load(std::string_view name) override {
        if (!available.count(std::string(name))) return nullptr;
        return std::make_shared<Loaded>(*this, std::string(name));
    }
    std::optional<bool> feedbackSoundsEnabled() const override { return feedbackSetting; }
    void followFeedbackSetting(bool follow) override { followsFeedbackSetting = follow; }

    std::vector<std::string> played;
    // Names `load` finds; "stop" entries of a loaded sound land in `played` too, as "stop <name>".
    std::set<std::string> available;
    std::optional<bool> feedbackSetting;
    bool followsFeedbackSetting { false };

private:
    class Loaded final : public Sound {
    public:
        Loaded(SimSounds& sounds, std::string name) : m_sounds(sounds), m_name(std::move(name)) {}
        void play() override { m_sounds.played.push_back(m_name); }
        void stop() override { m_sounds.played.push_back("stop " + m_name); }

    private:
        SimSounds& m_sounds;
        std::string m_name;
    };
};

}

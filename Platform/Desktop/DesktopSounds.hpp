#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Desktop/XdgFolders.hpp"
#include "Platform/Sounds.hpp"

namespace tarnwick::platform::desktop {

class XSettingsWatch;

// The sound-theme name a system sound plays as: "Glass" is the alarm clock's; a name already in the theme's
// spelling (lower case, digits, dashes) stands for itself; anything else has none (empty).
std::string themeSoundName(std::string_view systemSound);

// The freedesktop theme's stereo file of a sound in the first data folder that has one; none without.
std::optional<std::filesystem::path> themeSoundFile(std::string_view themeName,
                                                    const std::vector<std::filesystem::path>& dataFolders);

// Plays to the sound server (SoundServer.hpp), on a thread of its own: finding the file, reaching the
// server and starting the sound never hold the caller. Without the file or a server nothing plays. While
// the thread is held up, sounds beyond the few already waiting are dropped.
class DesktopSounds final : public Sounds {
public:
    // The desktop's event-sound switch in XSETTINGS.
    static constexpr const char* eventSoundsSetting = "Net/EnableEventSounds";

    // `displayName` is the X display whose settings daemon is followed (Qt's when empty).
    explicit DesktopSounds(std::vector<std::filesystem::path> dataFolders = xdgDataFolders(), std::string displayName = {});
    ~DesktopSounds() override;
    void play(std::string_view name) override;
    // A theme sound found once and played by its file; none when the theme has no such sound.
    std::shared_ptr<Sound> load(std::string_view name) override;
    // "Net/EnableEventSounds" where a settings daemon publishes it as a number, while followed; else none.
    std::optional<bool> feedbackSoundsEnabled() const override;
    void followFeedbackSetting(bool follow) override;
    // Read tables so far, for a test to wait on; 0 while not followed.
    std::uint64_t feedbackSettingReads() const;

private:
    struct Player;
    std::shared_ptr<Player> m_player;
    std::string m_displayName;
    std::unique_ptr<XSettingsWatch> m_settings;
};

}

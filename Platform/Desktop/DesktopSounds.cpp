/*
 * Turns a sound name into a theme file and plays it through a server object that a separately
 * loaded module creates. The server is used only from one serial queue, which play() and the
 * sounds handed out by load() both feed. play() also searches for the file there and drops sounds
 * when too many wait, whereas load() searches on the calling thread. Following the desktop's sound
 * switch is independent of playback.
 */
#include "Platform/Desktop/DesktopSounds.hpp"

#include <algorithm>
#include <atomic>
#include <functional>

#include "Foundation/ModuleBesideExecutable.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Desktop/SoundServer.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Desktop/XSettings.hpp"

#include <X11/Xlib.h>

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {
// Sounds that may wait behind the one being started.
constexpr int kMaxWaiting = 2;
}

// "bell" and "device-added" pass unchanged; "Ping" has a capital and "../bell" has dots and a
// slash, so both come back empty.
std::string themeSoundName(std::string_view systemSound) {
    if (systemSound == "Glass") return "alarm-clock-elapsed";
    // The name becomes part of a path: nothing that could leave the theme's folder.
    const bool themeSpelling = !systemSound.empty() && systemSound.front() != '-'
        && std::all_of(systemSound.begin(), systemSound.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
    return themeSpelling ? std::string(systemSound) : std::string();
}

// Folder order outranks the extension: a .wav in the first folder wins over an .oga in the second.
// An empty name finds nothing, which lets load() pass on a rejected name unchecked.
std::optional<fs::path> themeSoundFile(std::string_view themeName, const std::vector<fs::path>& dataFolders) {
    if (themeName.empty()) return std::nullopt;
    for (const auto& folder : dataFolders) {
        for (const char* extension : { ".oga", ".ogg", ".wav" }) {
            const fs::path file = folder / "sounds/freedesktop/stereo" / (std::string(themeName) + extension);
            // With an error code, an unreadable folder counts as having no file instead of
            // throwing.
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) return file;
        }
    }
    return std::nullopt;
}

struct DesktopSounds::Player {
    explicit Player(std::vector<fs::path> folders) : dataFolders(std::move(folders)) {}

    // On the queue only; `id` 0 plays a sound no one stops.
    void play(const std::string& sound, const fs::path& file, std::uint32_t id = 0) {
        if (!server && !open()) return;
        if (!server->play(sound, file, id)) server.reset();  // a server that went away: the next sound reaches for it afresh
    }
    // A module that failed to load is remembered and not tried again, but a server that couldn't
    // be reached is: the next sound calls the entry point once more.
    bool open() {
        if (!openServer && !moduleFailed) {
            openServer = reinterpret_cast<void (*)(std::unique_ptr<SoundServer>*)>(moduleEntryOrLogged("tarnwick-sounds.so", "tarnwickOpenSoundServer", "Sounds"));
            moduleFailed = !openServer;
        }
        if (openServer) openServer(&server);
        return server != nullptr;
    }
    void stop(std::uint32_t id) {
        if (server) server->stop(id);
    }
    void close() { server.reset(); }

    const std::vector<fs::path> dataFolders;
    void (*openServer)(std::unique_ptr<SoundServer>*) { nullptr };
    bool moduleFailed { false };
    std::unique_ptr<SoundServer> server;
    // Counts sounds from play() that are queued but not begun; changed by the caller and by the
    // queue, hence atomic.
    std::atomic<int> waiting { 0 };
    // Starts at 1 because 0 marks a sound that can't be stopped.
    std::uint32_t nextID { 1 };
    // Last, so that it stops before what its work uses goes away.
    SerialQueue queue { "Tarnwick.Sounds" };
};

DesktopSounds::DesktopSounds(std::vector<fs::path> dataFolders, std::string displayName)
    : m_player(std::make_shared<Player>(std::move(dataFolders))), m_displayName(std::move(displayName)) {}

DesktopSounds::~DesktopSounds() {
    // A plain pointer, since a shared one held by queued work could be the last, and the player
    // would then be destroyed, queue and all, from its own queue.
    Player* player = m_player.get();
    player->queue.async([player] { player->close(); });
}

void DesktopSounds::play(std::string_view name) {
    std::string sound = themeSoundName(name);
    // With one sound being started and two queued, a further call returns without effect.
    if (sound.empty() || m_player->waiting.load() >= kMaxWaiting) return;
    ++m_player->waiting;
    Player* player = m_player.get();
    player->queue.async([player, sound = std::move(sound)] {
        // Lowered before the search and the playing, so the sound in progress doesn't take one of
        // the waiting places.
        --player->waiting;
        if (const auto file = themeSoundFile(sound, player->dataFolders)) player->play(sound, *file);
    });
}

namespace {
class LoadedSound final : public Sound {
public:
    LoadedSound(std::function<void(bool)> perform) : m_perform(std::move(perform)) {}
    void play() override { m_perform(true); }
    void stop() override { m_perform(false); }

private:
    std::function<void(bool)> m_perform;
};
}

std::shared_ptr<Sound> DesktopSounds::load(std::string_view name) {
    const std::string sound = themeSoundName(name);
    const auto file = themeSoundFile(sound, m_player->dataFolders);
    if (!file) return nullptr;
    // Each load takes a new id, so two sounds loaded under one name are told apart when stopping;
    // repeated plays of one sound share its id.
    const std::uint32_t id = m_player->nextID++;
    // A sound kept past the player does nothing.
    return std::make_shared<LoadedSound>([weak = std::weak_ptr<Player>(m_player), sound, file = *file, id](bool play) {
        // Holds the player only while the work is being queued. These plays don't count towards
        // the waiting limit.
        auto owner = weak.lock();
        if (!owner) return;
        Player* player = owner.get();
        player->queue.async([player, sound, file, id, play] {
            if (play) player->play(sound, file, id);
            else player->stop(id);
        });
    });
}

// Empty means unknown, not off: nothing is followed, the setting is absent or it isn't an integer.
// A published 0 gives false, any other number true.
std::optional<bool> DesktopSounds::feedbackSoundsEnabled() const {
    if (!m_settings) return std::nullopt;
    const auto value = m_settings->value(eventSoundsSetting);
    if (!value || !std::holds_alternative<std::int32_t>(*value)) return std::nullopt;
    return std::get<std::int32_t>(*value) != 0;
}

void DesktopSounds::followFeedbackSetting(bool follow) {
    if (!follow) {
        m_settings.reset();
        return;
    }
    // Following twice keeps the existing watch and its count of reads.
    if (m_settings) return;
    const std::string name = m_displayName.empty() ? x11::displayName() : m_displayName;
    // The settings of the screen our panels are on first: Qt's default screen.
    auto* qt = x11::display();
    m_settings = std::make_unique<XSettingsWatch>(name, qt ? DefaultScreen(qt) : 0);
}

std::uint64_t DesktopSounds::feedbackSettingReads() const { return m_settings ? m_settings->reads() : 0; }

}

#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

class SerialQueue;
namespace platform {
class ImageCodec;
class ProcessRunner;
class ScriptRunner;
struct ScriptOutcome;
}

// One of the user's shortcuts; records with the same name are the same shortcut, whatever their icons.
struct ShortcutInfo {
    std::string name;
    // Redrawn at 128 × 128 points with a transparent margin; none when none could be read.
    std::optional<platform::Bitmap> icon;

    const std::string& id() const { return name; }
    bool operator==(const ShortcutInfo& o) const { return name == o.name; }
};

// The user's shortcuts with their icons, read once per run when a view first asks, off the main thread.
class ShortcutIconStore final : public ObservableObject {
public:
    static constexpr const char* shortcutsTool = "/usr/bin/shortcuts";
    static constexpr const char* workQueueLabel = "tarnwick.shortcuts.applescript";
    static constexpr const char* scriptingAgent = "Shortcuts Events";

    static ShortcutIconStore& shared();
    // Tests make their own; the services are the installed ones.
    ShortcutIconStore();
    ~ShortcutIconStore() override;

    Published<std::vector<ShortcutInfo>> shortcuts { this };
    // Not announced to the store's observers: no view shows it, so a load that finds the list they show evaluates nothing.
    Published<bool> isLoaded { false };
    bool loading() const { return m_loading; }

    // Starts the one load of the run, unless it has started.
    void loadIfNeeded();
    // The icon of the shortcut named exactly this; never starts a load.
    std::optional<platform::Bitmap> icon(const std::string& name) const;

    // The queue every load's listing and script run on, made on first use.
    static SerialQueue& workQueue();

    // The steps of a load, each blocking on the work queue.
    static std::vector<std::string> shortcutNames(const Bytes& toolOutput);
    static std::map<std::string, platform::Bitmap> fetchShortcutIcons(platform::ScriptRunner& scripts,
                                                                      const platform::ImageCodec& codec);
    static std::map<std::string, platform::Bitmap> shortcutIcons(const platform::ScriptOutcome& outcome,
                                                                 const platform::ImageCodec& codec);
    static std::vector<ShortcutInfo> fetchShortcuts(const std::vector<std::string>& names, platform::ScriptRunner& scripts,
                                                    const platform::ImageCodec& codec);
    // The script that asks the scripting agent for every shortcut's name and icon.
    static std::string iconScriptSource();
    // The icon drawn whole into a 128-point square, 12.5 points clear on every side.
    static platform::Bitmap redrawnIcon(const platform::Bitmap& source, const platform::ImageCodec& codec);

private:
    Task<> load();

    bool m_loading { false };
    Task<> m_load;
    Cancellable m_listing;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}

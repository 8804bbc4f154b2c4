#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

class Panel;

// A modeless chooser of files and folders. Configure it, then `begin`: the completion is called once on the
// main queue with the response (`ok` or `cancel`), and `urls` then holds what was chosen.
class OpenPanel {
public:
    static constexpr int cancelResponse = 0;
    static constexpr int okResponse = 1;
    // Lets the panel show over a full-screen space.
    static constexpr std::uint64_t fullScreenAuxiliary = 256;

    virtual ~OpenPanel() = default;

    std::string title;
    std::string prompt;   // the confirm button's title
    std::string message;
    bool canChooseFiles { true };
    bool canChooseDirectories { false };
    bool allowsMultipleSelection { false };
    bool treatsFilePackagesAsDirectories { false };
    bool canCreateDirectories { false };
    bool resolvesAliases { true };
    // File name patterns ("*.pdf"); empty allows every file.
    std::vector<std::string> allowedFilePatterns;
    std::optional<std::filesystem::path> directoryURL;
    // The window the chooser belongs to, when it has one.
    std::weak_ptr<Panel> parentWindow;
    int level { 0 };
    std::uint64_t collectionBehavior { 0 };
    std::vector<std::filesystem::path> urls;

    virtual void begin(std::function<void(int response)> completion) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // Ends a begun panel with the cancel response.
    virtual void cancel() = 0;
};

class OpenPanels {
public:
    virtual ~OpenPanels() = default;
    virtual std::shared_ptr<OpenPanel> makeOpenPanel() = 0;
};

}

#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// What the workspace does with files beyond opening them with their default applications: opening them
// with a chosen application and showing them in the file manager.
class FileOpening {
public:
    virtual ~FileOpening() = default;
    // Opens files with the application of a desktop entry, its file field codes filled, never through a
    // shell; the completion runs on the main queue with none, or a sentence saying why it could not.
    virtual void openFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& application,
                           std::function<void(std::optional<std::string> error)> completion) = 0;
    // Shows the items selected in the file manager; where none offers that, the first item's folder opens.
    virtual void revealItems(const std::vector<std::filesystem::path>& items) = 0;

    // The process's, installed by the backend beside the workspace; null when none is.
    static std::shared_ptr<FileOpening>& installed();
};

}

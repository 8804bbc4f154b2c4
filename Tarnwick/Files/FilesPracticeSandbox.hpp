#pragma once
#include <filesystem>
#include <memory>
#include <vector>

#include "Foundation/Result.hpp"

namespace tarnwick {

namespace platform {
class ImageCodec;
}

class FileOperationCoordinator;
class FilesTrayStore;

// A lesson's private Files playground: a folder of sample files below Application Support, with a tray
// store and an operation coordinator of its own, so nothing a lesson does reaches the user's tray.
class FilesPracticeSandbox {
public:
    static constexpr const char* folderPrefix = "TarnwickFilesPractice-";

    // Replaces earlier sandboxes; fails with the file-system error when a folder or sample cannot be made.
    // The document and the picture are drawn through the installed platform's image codec.
    static Result<std::shared_ptr<FilesPracticeSandbox>> create();
    // The same with the codec given; without one, the drawn samples fail as unwritable.
    static Result<std::shared_ptr<FilesPracticeSandbox>> create(const platform::ImageCodec* codec);

    std::filesystem::path root;
    std::filesystem::path samples;
    std::filesystem::path organized;
    std::shared_ptr<FilesTrayStore> store;
    std::shared_ptr<FileOperationCoordinator> operations;
    std::vector<std::filesystem::path> sampleURLs;

    // The items in the sandbox that it did not make itself (not its folders, samples or records): what the
    // user moved or saved there during the lesson, outermost first.
    std::vector<std::filesystem::path> userItems() const;
    static std::vector<std::filesystem::path> userItemsIn(const std::filesystem::path& root);
    // Moves the user's items to the Trash, then deletes the whole folder; returns the items the Trash refused.
    // While any is refused the folder stays as it is, so nothing of the user's is deleted; a later sandbox
    // tries again.
    std::vector<std::filesystem::path> trashUserItemsAndRemove() const;
    // Where the sandboxes are made.
    static std::filesystem::path parentFolder();

private:
    FilesPracticeSandbox() = default;
};

}

#include "Tarnwick/Files/FilesPracticeSandbox.hpp"

#include <algorithm>
#include <system_error>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* catalogFolder = "Catalog";
constexpr const char* operationsFolder = "Operations";

// The text samples; the document and the picture come with the tray store's own samples.
const std::pair<const char*, const char*> textSamples[] = {
    { "Groceries.txt", "Groceries\n\n- Peaches\n- Sourdough\n- Oat milk\n- Basil\n- Lemons\n" },
    { "Trip Budget.csv", "Item,Cost\nTrain tickets,84\nHotel,260\nMuseum,32\nDinners,140\n" },
};

void removeEarlierSandboxes(const fs::path& temporary) {
    std::error_code ec;
    for (fs::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(FilesPracticeSandbox::folderPrefix)) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

}

Result<std::shared_ptr<FilesPracticeSandbox>> FilesPracticeSandbox::create() {
    const fs::path temporary = Paths::temporary();
    removeEarlierSandboxes(temporary);
    std::shared_ptr<FilesPracticeSandbox> sandbox(new FilesPracticeSandbox);
    sandbox->root = temporary / (std::string(folderPrefix) + Uuid::random().uuidString());
    sandbox->samples = sandbox->root / "Sample Files";
    sandbox->organized = sandbox->root / "Organized";
    for (const auto& folder : { sandbox->samples, sandbox->organized, sandbox->root / catalogFolder,
                                sandbox->root / operationsFolder })
        if (auto made = Paths::ensurePrivateDirectory(folder); !made.ok()) return made.error();
    sandbox->store = std::make_shared<FilesTrayStore>();
    sandbox->operations = FileOperationCoordinator::create(sandbox->root / operationsFolder);
    std::vector<fs::path> urls;
    for (const auto& [name, text] : textSamples) {
        const fs::path url = sandbox->samples / name;
        if (auto written = files::writeAtomically(url, std::string(text)); !written.ok()) return written.error();
        urls.push_back(url);
    }
    sandbox->sampleURLs = std::move(urls);
    return sandbox;
}

std::vector<fs::path> FilesPracticeSandbox::userItems() const {
    std::vector<fs::path> found;
    const auto isSample = [&](const fs::path& p) {
        return std::find(sampleURLs.begin(), sampleURLs.end(), p) != sampleURLs.end();
    };
    // The catalog and the operations folder hold only the sandbox's own records.
    const std::vector<fs::path> ownFolders { samples, organized };
    const std::vector<fs::path> recordFolders { root / catalogFolder, root / operationsFolder };
    std::vector<fs::path> pending { root };
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path item = it->path();
            if (std::find(recordFolders.begin(), recordFolders.end(), item) != recordFolders.end()) continue;
            std::error_code kind;
            const bool isFolder = fs::is_directory(fs::symlink_status(item, kind));
            if (isFolder && std::find(ownFolders.begin(), ownFolders.end(), item) != ownFolders.end())
                pending.push_back(item);
            else if (isFolder || !isSample(item))
                found.push_back(item);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void FilesPracticeSandbox::remove() const {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}

#include "Tarnwick/Files/FilesPracticeSandbox.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Trash.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* catalogFolder = "Catalog";
constexpr const char* operationsFolder = "Operations";
constexpr const char* samplesFolder = "Sample Files";
constexpr const char* organizedFolder = "Organized";

// The samples a sandbox writes, by name; anything else in its folders came from the user.
const char* const sampleNames[] = { "Weekend Plans.pdf", "Beach.png", "Groceries.txt", "Trip Budget.csv" };

// The text samples; the document and the picture need the platform's drawing.
const std::pair<const char*, const char*> textSamples[] = {
    { "Groceries.txt", "Groceries\n\n- Peaches\n- Sourdough\n- Oat milk\n- Basil\n- Lemons\n" },
    { "Trip Budget.csv", "Item,Cost\nTrain tickets,84\nHotel,260\nMuseum,32\nDinners,140\n" },
};

bool isRealFolder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An earlier sandbox goes only once what the user left in it is in the Trash; one whose items cannot be
// trashed stays, so nothing of theirs is deleted.
void removeEarlierSandboxes(const fs::path& temporary) {
    std::error_code ec;
    std::vector<fs::path> earlier;
    for (fs::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(FilesPracticeSandbox::folderPrefix)) earlier.push_back(it->path());
    platform::Trash* trash = FilesPlatform::current().trash;
    for (const auto& folder : earlier) {
        bool kept = false;
        if (isRealFolder(folder))
            for (const auto& item : FilesPracticeSandbox::userItemsIn(folder))
                if (!trash || !trash->trashItem(item)) kept = true;
        if (kept) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}

Result<std::shared_ptr<FilesPracticeSandbox>> FilesPracticeSandbox::create() {
    const fs::path temporary = Paths::runtime();
    if (auto made = Paths::ensurePrivateDirectory(temporary); !made) return made.error();
    removeEarlierSandboxes(temporary);
    std::shared_ptr<FilesPracticeSandbox> sandbox(new FilesPracticeSandbox);
    sandbox->root = temporary / (std::string(folderPrefix) + Uuid::random().uuidString());
    sandbox->samples = sandbox->root / samplesFolder;
    sandbox->organized = sandbox->root / organizedFolder;
    for (const auto& folder : { sandbox->samples, sandbox->organized, sandbox->root / catalogFolder,
                                sandbox->root / operationsFolder })
        if (auto made = Paths::ensurePrivateDirectory(folder); !made.ok()) return made.error();
    FilesTrayStore::Configuration own;
    own.directory = sandbox->root / catalogFolder;
    sandbox->store = std::make_shared<FilesTrayStore>(own);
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

std::vector<fs::path> FilesPracticeSandbox::userItems() const { return userItemsIn(root); }

std::vector<fs::path> FilesPracticeSandbox::userItemsIn(const fs::path& root) {
    std::vector<fs::path> found;
    const fs::path samples = root / samplesFolder;
    const auto isSample = [&](const fs::path& p) {
        return p.parent_path() == samples &&
               std::any_of(std::begin(sampleNames), std::end(sampleNames), [&](const char* n) { return p.filename() == n; });
    };
    // The catalog and the operations folder hold only the sandbox's own records.
    const std::vector<fs::path> ownFolders { samples, root / organizedFolder };
    const std::vector<fs::path> recordFolders { root / catalogFolder, root / operationsFolder };
    std::vector<fs::path> pending { root };
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path item = it->path();
            const bool isFolder = isRealFolder(item);
            if (isFolder && std::find(recordFolders.begin(), recordFolders.end(), item) != recordFolders.end()) continue;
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

// One step of the Files tray against a shared catalog of 1,000 pinned items, for timing with farm-bench.
// Usage: tarnwick-tray-bench WORK_FOLDER setup|load|save|refresh|list
//   setup    makes 1,000 files and pins them all in the shared catalog (run once)
//   load     the start-up load of the shared catalog
//   save     a save after one change, the other 999 records and their alias data reused
//   refresh  re-reads every pinned entry from disk
//   list     lists the folder of 1,000 items
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

int fail(const Error& e) {
    std::fprintf(stderr, "%s\n", e.localizedDescription().c_str());
    return 1;
}

}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER setup|load|save|refresh|list\n", argv[0]);
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    const std::string step = argv[2];
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    const fs::path items = work / "items";
    FilesCatalogPersistence persistence(work / "data/Tarnwick/Files", true);

    if (step == "setup") {
        fs::create_directories(items);
        std::vector<FilesTrayEntry> entries;
        for (int i = 0; i < 1000; ++i) {
            const fs::path p = items / ("Item " + std::to_string(i) + ".txt");
            std::ofstream(p) << "item " << i << "\n";
            auto e = makeTrayEntry(p, Uuid::random());
            if (!e) return fail(e.error());
            entries.push_back(*e);
        }
        if (auto loaded = persistence.loadForStore(); !loaded) return fail(loaded.error());
        if (auto saved = persistence.saveCatalog(entries, 1, std::nullopt); !saved) return fail(saved.error());
        return 0;
    }
    auto loaded = persistence.loadForStore();
    if (!loaded) return fail(loaded.error());
    if (loaded->entries.size() != 1000) return fail(Error("bench", 1, "run setup first"));
    if (step == "load") return 0;
    if (step == "save") {
        auto entries = loaded->entries;
        entries[500].byteCount = entries[500].byteCount.value_or(0) + 1;
        const Status saved = persistence.saveCatalog(entries, 1, std::nullopt);
        return saved ? 0 : fail(saved.error());
    }
    if (step == "refresh") return FilesTrayStore::rereadEntries(loaded->entries).size() == 1000 ? 0 : 1;
    if (step == "list") {
        auto listing = listFolderContents(items);
        if (!listing) return fail(listing.error());
        return listing->entries.size() == 1000 ? 0 : 1;
    }
    return 2;
}

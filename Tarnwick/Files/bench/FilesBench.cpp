// Copies one item into a folder through the Files transaction engine, as the Files pane would, for timing
// against other copy tools. Usage: tarnwick-files-bench SOURCE DESTINATION_FOLDER RECORDS_FOLDER
#include <cstdio>
#include <filesystem>

#include "Platform/FileCoordination.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTransaction.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"

int main(int argc, char** argv) {
    using namespace tarnwick;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION_FOLDER RECORDS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path source = argv[1], folder = argv[2], records = argv[3];
    const auto entry = makeTrayEntry(std::filesystem::absolute(source), Uuid::random());
    if (!entry) {
        std::fprintf(stderr, "%s\n", entry.error().message.c_str());
        return 1;
    }
    const auto coordinator = FilesPlatform::current().coordination->makeCoordinator();
    const FilesCancellation never;
    const auto result = runFileTransaction(entry->url, std::filesystem::absolute(folder) / entry->name, *coordinator,
                                           never, *entry, std::nullopt, FilesOperationKind::copy, records,
                                           std::nullopt, {});
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}

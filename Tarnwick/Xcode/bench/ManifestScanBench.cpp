// The time of one scan of the Xcode log store over 50 projects (built only on request: ninja
// tarnwick-manifest-scan-bench, in a Release tree). Prints the medians of a full scan and of a scan that finds
// nothing changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Foundation/FileSystem.hpp"
#include "Foundation/PropertyList.hpp"
#include "Tarnwick/Xcode/XcodeBuildWatcher.hpp"

using namespace tarnwick;
using Steady = std::chrono::steady_clock;

namespace {
double medianOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
}

int main() {
    char scratch[] = "/tmp/tarnwick-manifest-bench-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    struct Scratch {
        std::filesystem::path path;
        ~Scratch() { std::filesystem::remove_all(path); }
    } cleanup { scratch };
    const std::filesystem::path root = cleanup.path / "DerivedData";
    // 50 projects, each with a manifest of 20 runs, as a busy log store holds them.
    for (int p = 0; p < 50; ++p) {
        const auto dir = root / ("Project" + std::to_string(p) + "-abcdefghij") / "Logs/Build";
        std::filesystem::create_directories(dir);
        PlistValue::Dictionary logs;
        for (int r = 0; r < 20; ++r) {
            logs["RUN-" + std::to_string(p) + "-" + std::to_string(r)] = PlistValue(PlistValue::Dictionary {
                { "title", "Build Project" + std::to_string(p) }, { "timeStoppedRecording", 7.9e8 + r },
                { "schemeIdentifier-schemeName", "Project" + std::to_string(p) }, { "fileName", "run.xcactivitylog" } });
        }
        auto bytes = PropertyList::writeBinary(PlistValue(PlistValue::Dictionary { { "logs", PlistValue(std::move(logs)) } }));
        if (!bytes || !files::writeAtomically(dir / "LogStoreManifest.plist", *bytes)) return 1;
    }
    std::vector<double> full, unchanged;
    ManifestCache cache;
    for (int i = 0; i < 41; ++i) {
        auto start = Steady::now();
        auto scanned = XcodeBuildWatcher::scanBuildManifests(root, {});
        full.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
        if (scanned.first.logs.size() != 1000) return 2;
        cache = scanned.second;
        start = Steady::now();
        auto again = XcodeBuildWatcher::scanBuildManifests(root, cache);
        unchanged.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
        if (again.first.logs.size() != 1000) return 2;
    }
    std::printf("manifest scan of 50 projects: full %.0f us, unchanged %.0f us (medians of %zu)\n", medianOf(full),
                medianOf(unchanged), full.size());
    return 0;
}

// Every kept fuzz input, the findings among them, goes through its reader's check again in this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Fuzz/FuzzTargets.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class SeedReplay : public testing::TestWithParam<fuzz::Target> {};

TEST_P(SeedReplay, EveryKeptInputPassesItsCheck) {
    const fs::path folder = fs::path(TARNWICK_FUZZ_SEEDS) / std::string(GetParam().name);
    // Stops the test here, as the directory iterator below would throw on a missing folder.
    ASSERT_TRUE(fs::is_directory(folder)) << "no seeds for " << GetParam().name;
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // The check gets a view into a temporary string, which lives until the call is over; the
        // finding owns its text.
        const auto finding = GetParam().check(bytes.str());
        EXPECT_FALSE(finding) << entry.path().filename() << ": " << finding.value_or("");
        ++replayed;
    }
    // An empty folder fails too, so a target cannot pass without a single input being checked.
    EXPECT_GT(replayed, 0);
}

// GoogleTest builds test names from these, so target names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fuzz, SeedReplay, testing::ValuesIn(fuzz::targets()),
                         [](const auto& info) { return std::string(info.param.name); });

}
}

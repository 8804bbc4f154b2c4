#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every reader of outside or stored input, each with the check a fuzzer runs on any input: the reader must
// not fail unsafely, and whatever it accepts must write and read back the same. The libFuzzer programs
// (scripts/fuzz) and the seed replay of the ordinary tests run the same checks.
namespace tarnwick::fuzz {

struct Target {
    std::string_view name;
    // What went wrong with this input; nothing when all held.
    std::optional<std::string> (*check)(std::string_view input);
};

const std::vector<Target>& targets();
const Target* target(std::string_view name);

}

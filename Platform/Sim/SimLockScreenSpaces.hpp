#pragma once
#include <set>
#include <string>
#include <vector>

#include "Platform/LockScreenSpaces.hpp"

namespace tarnwick::platform::sim {

// Like this desktop, a window server without the space functions until a test makes them available (and
// perhaps takes some names away again). It writes down each call
// as one line: "create 7 1", "level 1 400", "add [5] [1]", "remove [5] [2]", "show [1]", "hide [1]", "destroy 1".
class SimLockScreenSpaces final : public LockScreenSpaces {
public:
    bool available { false };
    std::set<std::string> missing;
    std::int32_t connection { 7 };
    // The next space made; 0 makes the creation fail.
    std::uint64_t nextSpace { 1 };
    std::uint64_t activeSpace { 2 };
    std::vector<std::string> calls;

    bool hasFunction(std::string_view name) const override { return available && !missing.contains(std::string(name)); }
    std::int32_t mainConnectionID() override {
        calls.push_back("connection");
        return connection;
    }
    std::uint64_t spaceCreate(std::int32_t c, std::int32_t flag) override {
        calls.push_back("create " + std::to_string(c) + " " + std::to_string(flag));
        const auto made = nextSpace;
        if (nextSpace) ++nextSpace;
        return made;
    }
    void spaceDestroy(std::int32_t, std::uint64_t space) override { calls.push_back("destroy " + std::to_string(space)); }
    void spaceSetAbsoluteLevel(std::int32_t, std::uint64_t space, std::int32_t level) override {
        calls.push_back("level " + std::to_string(space) + " " + std::to_string(level));
    }
    std::uint64_t getActiveSpace(std::int32_t) override {
        calls.push_back("active");
        return activeSpace;
    }
    void addWindowsToSpaces(std::int32_t, const std::vector<std::int64_t>& w, const std::vector<std::uint64_t>& s) override {
        calls.push_back("add " + list(w) + " " + list(s));
    }
    void removeWindowsFromSpaces(std::int32_t, const std::vector<std::int64_t>& w, const std::vector<std::uint64_t>& s) override {
        calls.push_back("remove " + list(w) + " " + list(s));
    }
    void showSpaces(std::int32_t, const std::vector<std::uint64_t>& s) override { calls.push_back("show " + list(s)); }
    void hideSpaces(std::int32_t, const std::vector<std::uint64_t>& s) override { calls.push_back("hide " + list(s)); }

private:
    template <class T> static std::string list(const std::vector<T>& values) {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
        return out + "]";
    }
};

}

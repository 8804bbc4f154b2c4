#pragma once
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace tarnwick::test {

// A benchmark's row of frame times in microseconds: how many, their median, worst and best, and their total,
// after a name padded to `width`.
inline void reportFrames(const char* name, int width, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const double total = std::accumulate(v.begin(), v.end(), 0.0);
    std::printf("%-*s %zu frames: median %8.1f µs, worst %8.1f µs, best %8.1f µs, total %6.2f ms\n", width, name, v.size(), v[v.size() / 2],
                v.back(), v.front(), total / 1000);
}

}

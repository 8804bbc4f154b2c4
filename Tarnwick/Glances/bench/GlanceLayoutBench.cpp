// Times a move between two full widget pages whose exchange search visits every subset of the other widgets
// of both pages: the largest pool distinct modules allow (ten entries) and the largest any pages that fit
// allow (thirteen: two two-row pages of seven). Medians of repeated runs (--benchmark_repetitions).
// Built on request (scripts/bench-glance-layout), not part of CI.
#include <benchmark/benchmark.h>

#include "Tarnwick/Glances/GlanceLayout.hpp"

using namespace tarnwick;
using M = GlanceModule;

namespace {

// Page s: a two-row page of the remote and six one-cell widgets; page t: a full page. Clock moves onto it.
const std::vector<GlanceLayout::Page> distinctPages {
    { { M::tvRemote, 12 }, { M::clock, 1 }, { M::weather, 1 }, { M::today, 1 }, { M::teams, 1 }, { M::vitals, 1 }, { M::nowPlaying, 1 } },
    { { M::battery, 1 }, { M::timer, 1 }, { M::volume, 1 }, { M::brightness, 1 } },
};
const std::vector<GlanceLayout::Page> largestPages {
    distinctPages[0],
    { { M::tvRemote, 12 }, { M::battery, 1 }, { M::timer, 1 }, { M::volume, 1 }, { M::brightness, 1 }, { M::shortcuts, 1 }, { M::clipboard, 1 } },
};

void moveOntoAFullPage(benchmark::State& state, const std::vector<GlanceLayout::Page>& pages) {
    for (auto _ : state) benchmark::DoNotOptimize(GlanceLayout::moving(M::clock, 1, M::timer, pages));
}

}

BENCHMARK_CAPTURE(moveOntoAFullPage, pool_of_10, distinctPages)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(moveOntoAFullPage, pool_of_13, largestPages)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

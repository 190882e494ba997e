// A whole 2880 × 1800 screenshot turned into the JPEG data URI that Ask AI and AI edits send
// (1600 on the longer side) and the one AI videos send (1280). Prints each URI's length once.
#include "Scene.h"
#include "core/ai/AICatalog.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void dataURI(benchmark::State& state) {
    static const QImage screen = desktopScreenshot();
    const int maxSide = int(state.range(0));
    static int printed = 0;
    if (printed != maxSide && (printed = maxSide))
        std::printf("data URI at %d: %lld characters\n", maxSide,
                    static_cast<long long>(AICatalog::dataURI(screen, maxSide).size()));
    for (auto _ : state) benchmark::DoNotOptimize(AICatalog::dataURI(screen, maxSide));
}
BENCHMARK(dataURI)->Arg(1600)->Arg(1280)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

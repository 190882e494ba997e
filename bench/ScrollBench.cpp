// The scroll stitcher on whole-screen frames (2880 × 1600 pixels of a long text page): adding a
// frame after the first match, and composing a page at the 30,000-row limit, with the peak
// resident memory against the size of the finished page.
#include "core/scroll/ScrollStitcher.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

namespace {

constexpr int frameWidth = 2880, frameHeight = 1600, step = 960;

// The page's rows from `offset`: lines of words, each line the same whenever it is drawn.
QImage frameAt(int offset) {
    QImage out(frameWidth, frameHeight, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    const int firstLine = offset / 24;
    for (int line = firstLine; line * 24 < offset + frameHeight; ++line) {
        std::mt19937 random(unsigned(line) * 2654435761u);
        const int y = line * 24 - offset + 5;
        for (int x = 16; x < frameWidth - 60;) {
            const int word = 14 + int(random() % 70);
            p.fillRect(x, y, word, 14, QColor(20, 20, 20 + int(random() % 90)));
            x += word + 9;
        }
    }
    return out;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void add(benchmark::State& state) {
    auto stitcher = std::make_unique<ScrollStitcher>();
    int offset = 0;
    stitcher->add(frameAt(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (stitcher->stitchedHeight() + step > stitcher->maxHeight()) {
            stitcher = std::make_unique<ScrollStitcher>();
            offset = 0;
            stitcher->add(frameAt(0));
        }
        offset += step;
        const QImage frame = frameAt(offset);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stitcher->add(frame, step));
    }
}
BENCHMARK(add)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void compose(benchmark::State& state) {
    ScrollStitcher stitcher;
    stitcher.add(frameAt(0));
    for (int offset = step; stitcher.add(frameAt(offset), step) == StitchStep::added;)
        offset += step;
    const double pageMegabytes = double(stitcher.stitchedHeight()) * frameWidth * 4 / (1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(stitcher.compose());
    state.counters["rows"] = stitcher.stitchedHeight();
    state.counters["page_MB"] = pageMegabytes;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(compose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

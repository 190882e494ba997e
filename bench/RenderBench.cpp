// The finished picture of a full 1440 × 900-point screen at scale 2 with 50 marks, 10 of them
// pixelate, and its PNG.
#include "Scene.h"
#include "core/annotation/Annotation.h"
#include "core/annotation/Renderer.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using A = Annotation;

// The fixed seed makes every run of one build draw the same marks, so timings can be compared. The
// loops add 10 + 10 + 5 + 5 + 10 + 10 = 50 marks. Positions are in points (1440 × 900), not in the
// image's pixels.
QList<Annotation> fiftyMarks() {
    QRandomGenerator random(11);
    const auto point = [&] { return QPointF(random.bounded(1440.0), random.bounded(900.0)); };
    // A box may run past the screen's edge: a corner at x = 1400 with a width of 250 ends at 1650.
    const auto box = [&] {
        return QRectF(point(), QSizeF(40 + random.bounded(260.0), 30 + random.bounded(200.0)));
    };
    QList<Annotation> marks;
    for (int i = 0; i < 10; ++i) marks << A{A::Pixelate{box(), i % 2 == 0}, Qt::red, 3, {}};
    for (int i = 0; i < 10; ++i) marks << A{A::Arrow{point(), point()}, Qt::red, 4, {}};
    for (int i = 0; i < 5; ++i) marks << A{A::Rect{box()}, Qt::green, 3, {}};
    for (int i = 0; i < 5; ++i) marks << A{A::Ellipse{box()}, Qt::blue, 3, {}};
    for (int i = 0; i < 5; ++i) {
        QList<QPointF> stroke{point()};
        // Each step moves by -3 up to 5 on both axes, so a stroke wanders about one point right
        // and down per step, some 60 in all.
        for (int j = 0; j < 60; ++j)
            stroke << stroke.back() + QPointF(random.bounded(8.0) - 3, random.bounded(8.0) - 3);
        marks << A{A::Pen{stroke}, Qt::magenta, 3, {}};
        marks << A{A::Marker{{stroke.front(), stroke.back()}}, Qt::yellow, 3, {}};
    }
    for (int i = 0; i < 5; ++i) {
        TextStyle style;
        // The first four looks are used once and the fifth text repeats the first; odd ones are
        // bold.
        style.look = allTextLooks[size_t(i % 4)];
        style.bold = i % 2;
        marks << A{A::Text{"Look at this\nright here", point(), 28}, Qt::red, 3, style};
        marks << A{A::Counter{i + 1, point()}, Qt::red, 3, {}};
    }
    return marks;
}

void renderFullScreen(benchmark::State& state) {
    const QImage screen = desktopScreenshot();
    const QList<Annotation> marks = fiftyMarks();
    for (auto _ : state) {
        // Screen and marks are made before the loop, so only the drawing is timed.
        auto image = Renderer::render(screen, QSizeF(1440, 900), QRectF(0, 0, 1440, 900), marks);
        benchmark::DoNotOptimize(image);
    }
    state.counters["marks"] = double(marks.size());
}
BENCHMARK(renderFullScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void renderAndEncode(benchmark::State& state) {
    const QImage screen = desktopScreenshot();
    const QList<Annotation> marks = fiftyMarks();
    for (auto _ : state) {
        auto image = Renderer::render(screen, QSizeF(1440, 900), QRectF(0, 0, 1440, 900), marks);
        // The time includes the drawing; renderFullScreen's time taken from it leaves the cost of
        // the PNG.
        auto png = Renderer::png(*image);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(renderAndEncode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

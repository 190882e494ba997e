// Pins over a whole 2880 × 1800 screen at scale 2: from the editor's picture to the pin painted
// (rendering the result, opening the window, its first paint), and one repaint while it is
// dragged or zoomed. Needs an X server of that size:
//   xvfb-run -s '-screen 0 2880x1800x24' build/bench/kelvane-bench-pins
#include "Scene.h"
#include "core/annotation/Renderer.h"
#include "app/pins/PinWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_PinFromTheEditor(benchmark::State& state) {
    const QImage screen = desktopScreenshot();
    for (auto _ : state) {
        const auto picture =
            Renderer::render(screen, QSizeF(1440, 900), QRectF(0, 0, 1440, 900), {});
        PinWindow* pin = PinWindow::open(*picture, QRectF(0, 0, 1440, 900));
        pin->repaint();
        QApplication::sync();  // until the X server has the pixels
        state.PauseTiming();
        PinWindow::closeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PinFromTheEditor)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_PinRepaintWhileZooming(benchmark::State& state) {
    const QImage screen = desktopScreenshot();
    PinWindow* pin = PinWindow::open(screen, QRectF(0, 0, 1440, 900));
    pin->zoom(0.95);  // room to grow
    int step = 0;
    for (auto _ : state) {
        pin->zoom(step++ % 2 ? 1.01 : 1 / 1.01);
        pin->repaint();
        QApplication::sync();
    }
    PinWindow::closeAll();
}
BENCHMARK(BM_PinRepaintWhileZooming)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// Hiding personal information on a 1520 × 840-pixel selection (recognition, the patterns, and
// faces), and face detection alone on a whole 2880 × 1800 screen at the two pyramids measured
// (scales 1, ¼, 1/16 and the coarser 0.75, 0.19, 0.05), with and without skipping the tiles over
// drawn content, and on a screen that is all photo.
#include "Scene.h"
#include "platform/opencv/BlazeFaceDetector.h"
#include "platform/tesseract/TesseractRecognizer.h"
#include "core/text/PersonalInfo.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// The desktop with a group photo in a window and a line of personal details.
QImage screen() {
    QImage image = desktopScreenshot();
    QPainter p(&image);
    // The painter is not scaled, so these are screen pixels, and the photo is stretched to fill
    // the rectangle.
    p.drawImage(QRect(1100, 560, 1024, 600),
                QImage(QStringLiteral(KELVANE_FIXTURES "/faces/four-by-a-window.jpg")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    p.setFont(font);
    p.fillRect(QRect(1100, 1200, 1300, 60), Qt::white);
    p.setPen(Qt::black);
    p.drawText(QPointF(1110, 1240), QStringLiteral("ann.lee@example.com  +1 (555) 123-4567"));
    return image;
}

const QString model = QStringLiteral(KELVANE_FACE_MODEL);

void BM_HidePersonalInfoOnASelection(benchmark::State& state) {
    // The cut reaches from (1040, 480) to (2560, 1320), so it holds the whole photo and the whole
    // line of details.
    const QImage selection = screen().copy(1040, 480, 1520, 840);
    TesseractRecognizer recognizer;
    BlazeFaceDetector detector(model);
    (void)recognizer.recognize(selection.copy(0, 0, 300, 100));  // engines set up
    (void)detector.faces(selection.copy(0, 0, 300, 300));
    qsizetype found = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter shows what one pass found and not the sum.
        found = 0;
        const auto lines = recognizer.recognize(selection);
        for (const TextObservation& line : lines ? lines.value() : QList<TextObservation>()) {
            for (const TextRange& range : PersonalInfo::ranges(line.text, {})) {
                // A match counts only if the line can give a box for it. A failed recognition goes
                // through as an empty list and adds nothing.
                found += line.boxOf(range).has_value();
            }
        }
        const auto faces = detector.faces(selection);
        found += faces ? faces->size() : 0;
    }
    state.counters["hidden"] = double(found);
}
BENCHMARK(BM_HidePersonalInfoOnASelection)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);

void facesOnAScreen(benchmark::State& state, const QImage& whole,
                    BlazeFaceDetector::Options options) {
    BlazeFaceDetector detector(model, options);
    (void)detector.faces(whole.copy(0, 0, 300, 300));
    qsizetype found = 0;
    for (auto _ : state) {
        const auto faces = detector.faces(whole);
        found = faces ? faces->size() : -1;
    }
    state.counters["faces"] = double(found);
}

BlazeFaceDetector::Options pyramid(QList<qreal> scales, bool everyTile = false) {
    BlazeFaceDetector::Options options;
    options.scales = std::move(scales);
    options.everyTile = everyTile;
    return options;
}

void BM_FacesOnAWholeScreen(benchmark::State& state) {
    facesOnAScreen(state, screen(), pyramid({1, 0.25, 0.0625}));
}
BENCHMARK(BM_FacesOnAWholeScreen)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

// The same with the network on every tile, drawn content included: what skipping saves.
void BM_FacesOnAWholeScreenEveryTile(benchmark::State& state) {
    facesOnAScreen(state, screen(), pyramid({1, 0.25, 0.0625}, true));
}
BENCHMARK(BM_FacesOnAWholeScreenEveryTile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);

// The slowest screen: one photo over all of it, where no tile is skipped.
void BM_FacesOnAScreenFilledByAPhoto(benchmark::State& state) {
    const QImage photo(QStringLiteral(KELVANE_FIXTURES "/faces/four-by-a-window.jpg"));
    facesOnAScreen(state, photo.scaled(2880, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                   pyramid({1, 0.25, 0.0625}));
}
BENCHMARK(BM_FacesOnAScreenFilledByAPhoto)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);

void BM_FacesOnAWholeScreenCoarser(benchmark::State& state) {
    facesOnAScreen(state, screen(), pyramid({0.75, 0.19, 0.05}));
}
BENCHMARK(BM_FacesOnAWholeScreenCoarser)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);

}  // namespace

// Reading text off the screen and finding in it: recognition of a 1520 × 840-pixel selection and
// of a whole 2880 × 1800 screen, find as you type over 60 recognised lines (exact and related),
// and loading the related-words table (time, and resident memory it adds).
#include "Scene.h"
#include "app/find/FindSearch.h"
#include "platform/tesseract/TesseractRecognizer.h"
#include "core/text/RelatedWords.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// One recogniser serves all benchmarks in this program. The first call also reads a 400 ×
// 200-pixel corner, and later calls return the same object at once. The order of the two statics
// matters, as the second one's initialiser uses the first.
TesseractRecognizer& recognizer() {
    static TesseractRecognizer shared;
    static const bool warm = shared.recognize(desktopScreenshot().copy(0, 0, 400, 200)).ok();
    (void)warm;
    return shared;
}

void recognizeArea(benchmark::State& state, QRect area) {
    // The crop is in pixels and made before the loop, so copying it is not timed.
    const QImage screen = desktopScreenshot().copy(area);
    qsizetype lines = 0;
    for (auto _ : state) {
        auto read = recognizer().recognize(screen);
        // A failed reading shows as -1 in the counter, which sets it apart from a picture with no
        // text (0).
        lines = read ? read->size() : -1;
    }
    state.counters["lines"] = double(lines);
}

void BM_RecognizeSelection(benchmark::State& state) {
    recognizeArea(state, QRect(1040, 480, 1520, 840));
}
BENCHMARK(BM_RecognizeSelection)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

void BM_RecognizeWholeScreen(benchmark::State& state) {
    recognizeArea(state, QRect(0, 0, 2880, 1800));
}
BENCHMARK(BM_RecognizeWholeScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Sixty lines as recognition gives them, over a 1440 × 900-point screen.
FindSearch sixtyLines() {
    const QStringList words{"report", "year",  "render", "pixel",  "salmon", "menu",   "upload",
                            "window", "trout", "image",  "search", "table",  "screen", "tuna"};
    QList<TextObservation> lines;
    for (int i = 0; i < 60; ++i) {
        QString text;
        for (int w = 0; w < 8; ++w) text += (w ? " " : "") + words[(i * 5 + w * 3) % words.size()];
        QList<QRectF> characters;
        for (qsizetype c = 0; c < text.size(); ++c) {
            characters.append(QRectF(0.05 + c * 0.006, 0.98 - i * 0.016, 0.005, 0.012));
        }
        lines.append(
            {text, QRectF(0.05, 0.98 - i * 0.016, text.size() * 0.006, 0.012), characters});
    }
    FindSearch search;
    // The scan is begun and finished by hand with the same area, so the search gets its lines
    // without any recognition.
    search.beginScan(QRectF(0, 0, 1440, 900));
    search.finishScan(QRectF(0, 0, 1440, 900), lines);
    return search;
}

const RelatedWords* table() {
    // The path has to be set before the shared table is asked for.
    RelatedWords::setSharedFile(QStringLiteral(KELVANE_RELATED_WORDS));
    return RelatedWords::shared().get();  // kept by the process-wide table
}

// One iteration types the whole query from its first letter: "report" makes six searches, "r",
// "re" and so on. The same search object is used throughout, and the table is fetched before the
// loop, so loading it is not timed.
void typeQuery(benchmark::State& state, const QString& query) {
    FindSearch search = sixtyLines();
    const RelatedWords* words = table();
    for (auto _ : state) {
        for (qsizetype n = 1; n <= query.size(); ++n) {
            search.search(query.left(n), QRectF(0, 0, 1440, 900), words);
        }
    }
    // These are the hits of the last search, which had the full query.
    state.counters["hits"] = double(search.hits().size());
    state.counters["keys"] = double(query.size());  // the time per key is Time / keys
}

void BM_FindAsYouType(benchmark::State& state) {
    typeQuery(state, QStringLiteral("report"));
}
BENCHMARK(BM_FindAsYouType)->Unit(benchmark::kMillisecond);

// No word matches, so every keystroke also walks the related words.
void BM_FindRelatedAsYouType(benchmark::State& state) {
    typeQuery(state, QStringLiteral("fish"));
}
BENCHMARK(BM_FindRelatedAsYouType)->Unit(benchmark::kMillisecond);

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmRSS:   51234 kB"; stol skips the blanks before the number and
        // stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

void BM_LoadRelatedWords(benchmark::State& state) {
    QFile file(QStringLiteral(KELVANE_RELATED_WORDS));
    file.open(QIODevice::ReadOnly);
    // The file is read before the loop, so the time covers unpacking and building the table but
    // not the disk.
    const QByteArray bytes = file.readAll();
    long added = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        auto loaded = RelatedWords::fromGzip(bytes);
        // The table is still alive here, so its memory is in the second reading; it goes at the
        // end of the iteration.
        added = residentKiB() - before;
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["resident MB"] = double(added) / 1024;
}
BENCHMARK(BM_LoadRelatedWords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

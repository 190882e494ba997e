// The editor over a 2880 × 1800 screen at scale 2: a repaint while a pen stroke is being drawn
// with 30 marks present, and Copy (render + PNG) of the whole screen.
#include "Scene.h"
#include "app/base/Icons.h"
#include "app/base/Resources.h"
#include "app/base/Settings.h"
#include "app/editor/OverlayView.h"
#include "core/annotation/Renderer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using A = Annotation;

// The fixed seed makes each call return the same list, so callers rebuild it instead of sharing
// one. The kinds take turns by i % 6, which gives five marks of each, with a Pixelate at every
// index where i % 6 is 3; the callers below filter on that kind.
QList<Annotation> thirtyMarks() {
    QRandomGenerator random(5);
    const auto point = [&] { return QPointF(random.bounded(1440.0), random.bounded(900.0)); };
    QList<Annotation> marks;
    for (int i = 0; i < 30; ++i) {
        // Drawn on every turn, even for kinds that ignore it, so removing the call for those would
        // shift the random sequence and change all later marks. A box can run past the screen: a
        // left edge of 1400 and a width of 200 end at 1600.
        const QRectF box(point(), QSizeF(60 + random.bounded(200.0), 40 + random.bounded(150.0)));
        switch (i % 6) {
            case 0:
                marks << A{A::Arrow{point(), point()}, Qt::red, 4, {}};
                break;
            case 1:
                marks << A{A::Rect{box}, Qt::green, 3, {}};
                break;
            case 2:
                marks << A{A::Ellipse{box}, Qt::blue, 3, {}};
                break;
            case 3:
                marks << A{A::Pixelate{box, false}, Qt::red, 3, {}};
                break;
            case 4:
                marks << A{A::Text{"Look here", point(), 28}, Qt::red, 3, {}};
                break;
            case 5:
                marks << A{A::Counter{i, point()}, Qt::red, 3, {}};
                break;
        }
    }
    return marks;
}

// The changed button is always the left one, while `buttons` tells what is held after the event:
// the left button for a press or a drag, none for a release. sendEvent delivers at once, so the
// view has handled the event when this returns.
void send(QWidget& view, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, view.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// Counts the paint events that reach the watched view. Returning false lets each event go on to
// the view, so counting does not stop the painting.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

void repaintWhileDrawingPen(benchmark::State& state, const QList<Annotation>& marks) {
    OverlayView view(QSizeF(1440, 900), desktopScreenshot(), {});
    view.show();
    // The window is exposed only once events have been processed, and a repaint before that would
    // draw nothing.
    while (!view.isVisible() || !view.windowHandle() || !view.windowHandle()->isExposed())
        QApplication::processEvents();
    PaintCounter paints;
    view.installEventFilter(&paints);
    // repaint() paints before it returns, so a count still at zero here means the loop would time
    // nothing. SkipWithError then keeps the timed loop from running.
    view.repaint();
    if (paints.count == 0) state.SkipWithError("the view does not paint");
    view.document().selectArea(QRectF(0, 0, 1440, 900));
    for (const Annotation& mark : marks) view.document().add(mark);
    view.chooseTool(Tool::pen);
    // Strokes of 200 pointer events (about two seconds of drawing), one after another.
    int step = 0;
    // Walks right along a sine wave inside the view: point 0 is (200, 450) and point 200 is about
    // (1200, 648).
    const auto at = [](int i) { return QPointF(200 + i * 5, 450 + 200 * std::sin(i / 25.0)); };
    for (auto _ : state) {
        // `step` spans iterations: a press opens a stroke only at step 0, then each iteration adds
        // one move and one synchronous repaint, so the cost of a growing stroke is averaged over
        // its 200 points.
        if (step == 0) send(view, QEvent::MouseButtonPress, at(0), Qt::LeftButton);
        send(view, QEvent::MouseMove, at(++step), Qt::LeftButton);
        view.repaint();
        if (step == 200) {
            // Ending the stroke and undoing it stay out of the measured time. The undo keeps
            // finished strokes from piling up on the given marks, so every stroke starts from the
            // same document.
            state.PauseTiming();
            send(view, QEvent::MouseButtonRelease, at(step), Qt::NoButton);
            view.document().undo();
            step = 0;
            state.ResumeTiming();
        }
    }
    // A total for the run, including the trial repaint made before the loop.
    state.counters["paints"] = paints.count;
}
void repaintWhileDrawingPenOverThirtyMarks(benchmark::State& state) {
    repaintWhileDrawingPen(state, thirtyMarks());
}
BENCHMARK(repaintWhileDrawingPenOverThirtyMarks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// A few plain marks are drawn over the screen at each repaint, without a picture of their own.
void repaintWhileDrawingPenOverFiveMarks(benchmark::State& state) {
    // The first six marks hold one of each kind, so skipping the Pixelate at index 3 leaves
    // indices 0, 1, 2, 4 and 5: an arrow, a rectangle, an ellipse, a text and a counter.
    QList<Annotation> five;
    for (const Annotation& mark : thirtyMarks())
        if (!std::holds_alternative<A::Pixelate>(mark.kind) && five.size() < 5) five << mark;
    repaintWhileDrawingPen(state, five);
}
BENCHMARK(repaintWhileDrawingPenOverFiveMarks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// 90 marks of every other kind and 10 pixelated areas.
QList<Annotation> hundredMarks() {
    QList<Annotation> marks;
    // One pass yields 25 marks, so this takes three full passes and 15 marks of a fourth. The
    // shift depends on the current size, which keeps repeats from covering each other exactly: the
    // first arrow moves by (0, 0), its copy at size 25 by (36, 0).
    while (marks.size() < 90) {
        for (const Annotation& mark : thirtyMarks())
            if (!std::holds_alternative<A::Pixelate>(mark.kind) && marks.size() < 90)
                marks << mark.moved(QSizeF(marks.size() % 7 * 9, marks.size() % 5 * 7));
    }
    // These come last in the list, so index 0 stays an arrow. Each area fits the 1440 × 900 view,
    // and the flag alternates between them.
    QRandomGenerator random(9);
    for (int i = 0; i < 10; ++i)
        marks << A{
            A::Pixelate{QRectF(random.bounded(1200.0), random.bounded(700.0), 120, 90), i % 2 == 1},
            Qt::red,
            3,
            {}};
    return marks;
}

// Passes one button as both the changed and the held one. Being an exact match for OverlayView, it
// wins over the QWidget overload in the calls below; moved above the pen benchmark, it would turn
// that benchmark's release into one with no button.
void send(OverlayView& view, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    QMouseEvent event(type, at, view.mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// A whole editor frame: the three bars, the palette, 100 marks; optionally the magnifier
// following the pointer.
void repaintEditor(benchmark::State& state, bool magnifier) {
    // Set before the view is built and switched off again at the end, because the setting outlives
    // this function and would carry over to later benchmarks.
    Settings::set(Settings::ShowMagnifier, magnifier);
    OverlayView view(QSizeF(1440, 900), desktopScreenshot(), {});
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed()) QApplication::processEvents();
    view.document().selectArea(QRectF(200, 150, 900, 600));
    for (const Annotation& mark : hundredMarks()) view.document().add(mark);
    view.chooseTool(Tool::text);  // the text bar shows too
    if (!magnifier) view.togglePalette();
    // A press outside the selection begins a new one: the loupe shows from then on.
    if (magnifier) send(view, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        if (magnifier) {
            // The handling of the move is timed along with the repaint. The coordinates wrap
            // separately, so the path varies: step 599 gives (899, 399) and step 600 gives (300,
            // 400).
            send(view, QEvent::MouseMove, QPointF(300 + (step % 600), 200 + (step % 400)),
                 Qt::NoButton);
            ++step;
        }
        view.repaint();
    }
    Settings::set(Settings::ShowMagnifier, false);
}

// The same frame when a mark has just changed (a move, a restyle): the picture of the screen and
// the marks is drawn afresh.
void repaintAfterAMarkChanged(benchmark::State& state) {
    OverlayView view(QSizeF(1440, 900), desktopScreenshot(), {});
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed()) QApplication::processEvents();
    view.document().selectArea(QRectF(200, 150, 900, 600));
    for (const Annotation& mark : hundredMarks()) view.document().add(mark);
    int step = 0;
    for (auto _ : state) {
        // The mark is read afresh each time because the previous turn moved it. The offset
        // alternates, +1 at step 1 and -1 at step 2, so every repaint follows a real change yet
        // the mark does not drift away in a long run.
        const Annotation first = view.document().annotations()[0];
        view.document().moveMark(0, first, QPointF(++step % 2 ? 1 : -1, 0), false);
        view.repaint();
    }
}
BENCHMARK(repaintAfterAMarkChanged)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void repaintWithBarsAndPalette(benchmark::State& state) {
    repaintEditor(state, false);
}
BENCHMARK(repaintWithBarsAndPalette)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void repaintWithMagnifier(benchmark::State& state) {
    repaintEditor(state, true);
}
BENCHMARK(repaintWithMagnifier)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void copyWholeScreen(benchmark::State& state) {
    // Screen and marks are built once, outside the loop, so only rendering and PNG encoding are
    // timed.
    const QImage screen = desktopScreenshot();
    const QList<Annotation> marks = thirtyMarks();
    for (auto _ : state) {
        auto image = Renderer::render(screen, QSizeF(1440, 900), QRectF(0, 0, 1440, 900), marks);
        auto png = Renderer::png(*image);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(copyWholeScreen)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform and the scale factor while QApplication is constructed, so both must
    // be set before it. Scale 2 turns the 1440 × 900 views into 2880 × 1800 pixels.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    // Declared before the application, so the folder is deleted only after the application is
    // gone.
    QTemporaryDir config;  // the magnifier setting is switched in a settings file of our own
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    Icons::setFolder(Resources::folder(QStringLiteral("icons")));
    TextStyle::registerBundledFonts(Resources::folder(QStringLiteral("fonts")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

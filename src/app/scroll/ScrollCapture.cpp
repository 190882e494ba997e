#include "app/scroll/ScrollCapture.h"

#include "app/base/Hud.h"
#include "app/scroll/ScrollPill.h"
#include "app/scroll/ScrollResultView.h"
#include "core/images/PixelScale.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

// The first capture object made, for as long as it lives; the guarded pointer turns null by itself
// when that object is destroyed.
QPointer<ScrollCapture> current;

const QString stoppedNote = QStringLiteral("Stopped");
const QString didNotScroll = QStringLiteral("This area didn't scroll");
const QString pageChanged = QStringLiteral("Stopped where the page changed as it scrolled");

}  // namespace

struct ScrollCapture::Run {
    QPointer<QScreen> screen;
    QElapsedTimer started;
    QRect pixels;
    qreal scale = 1;
    ScrollStitcher stitcher;
    std::unique_ptr<ScrollPill> pill;
    // The last accepted frame, which settling compares with to tell whether the wheel moved
    // anything.
    QImage last;
    // Notches of the latest turn down: a retry repeats them, a recovery turns as many back up.
    int steps = 1;
    double perNotch = 0;
    int expectedShift = 0;
    bool stopped = false;
    bool climbed = false;  // it went to the top of the page before capturing down
    qint64 climb = 0;      // rows it went up so far
};

// Shared by the polls after one turn. Once `moved` is true it stays so, and two equal frames in a
// row are then enough.
struct Settling {
    QElapsedTimer clock;
    QImage candidate;
    bool moved = false;
};

ScrollCapture::ScrollCapture(ScreenGrabber& grabber, ScrollInput& input, Handoff handoff,
                             QObject* parent)
    : QObject(parent), grabber_(grabber), input_(input), handoff_(std::move(handoff)) {
    if (!current) current = this;
}

ScrollCapture::~ScrollCapture() {
    cleanUp();
}

ScrollCapture* ScrollCapture::shared() {
    return current;
}

// Runs `then` only if the same capture is still going, so callbacks can use run_ unchecked. The
// timer also dies with this object, its context.
void ScrollCapture::after(int ms, std::function<void()> then) {
    const quint64 generation = generation_;
    QTimer::singleShot(ms, this, [this, generation, then = std::move(then)] {
        if (run_ && generation == generation_) then();
    });
}

ScrollCapture::Frame ScrollCapture::grab() {
    if (!run_ || !run_->screen) return std::nullopt;
    ScreenGrabber* frames = input_.frames();
    Result<QImage> frame = (frames ? *frames : grabber_).grab(run_->screen, run_->pixels);
    if (!frame.ok()) return std::nullopt;
    return std::move(frame).value();
}

void ScrollCapture::start(QScreen* screen, const QRect& pixels, const QRectF& area) {
    if (run_ || !screen || pixels.isEmpty()) return;
    if (auto why = input_.unavailable()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Allow Kelvane to scroll for you"),
                        QStringLiteral("Allow Kelvane to scroll for you"), QMessageBox::Cancel);
        box.setInformativeText(*why);
        box.exec();
        return;
    }
    ++generation_;
    run_ = std::make_unique<Run>();
    run_->screen = screen;
    run_->pixels = pixels;
    run_->scale = screen->devicePixelRatio();
    const Status held = input_.hold(screen, [this] { stop(); });
    if (!held.ok()) {
        run_.reset();
        HUD::show(held.failure().message);
        return;
    }
    run_->started.start();
    std::function<void()> stopButton;
    if (!input_.holdsPresses()) stopButton = [this] { stop(); };
    run_->pill = std::make_unique<ScrollPill>(area, screen, std::move(stopButton));
    // The wheel's pointer goes over the middle of the area, in the desktop's device pixels.
    const QPoint centre =
        PixelScale::screenPixels(screen->geometry(), screen->devicePixelRatio()).topLeft() +
        pixels.center();
    after(250, [this, centre] {
        input_.moveTo(centre);
        run_->pill->present();
        after(150, [this] { firstFrame(); });
    });
}

void ScrollCapture::stop() {
    if (run_) run_->stopped = true;
}

// Frames that come with the hold (a screen cast) start a moment after it: waited for.
void ScrollCapture::firstFrame() {
    const Frame frame = grab();
    if (!frame && input_.frames() && run_->started.elapsed() < 5000 && !run_->stopped)
        return after(40, [this] { firstFrame(); });
    if (!frame) {
        // A screen cast that never showed anything says where to look.
        const ScreenGrabber* frames = input_.frames();
        const QString advice = frames ? QStringLiteral(". ") + frames->accessAdvice() : QString();
        cleanUp();
        HUD::show(QStringLiteral("Couldn't capture this screen") + advice);
        return;
    }
    begin(*frame);
}

// Starts the page afresh, for the first frame and again after a climb: the new stitcher keeps only
// the height limit. The first turn is a single notch, and its measured shift is what later turns
// are planned from.
void ScrollCapture::begin(const QImage& frame) {
    run_->stitcher = ScrollStitcher(run_->stitcher.maxHeight());
    run_->stitcher.add(frame, 0);
    if (run_->climbed) run_->pill->setHeight(run_->stitcher.stitchedHeight());
    if (run_->stopped) return finish(stoppedNote);
    run_->last = frame;
    run_->steps = 1;
    turn(1, [this](Frame settled) {
        if (!settled) return stitched(StitchStep::lost, {});
        stitched(run_->stitcher.add(*settled, run_->expectedShift), *settled);
    });
}

// Positive notches go down the page, negative ones up. `then` can run before this returns, when a
// grab fails or the capture is stopped, and may free the run; callers must not touch it
// afterwards.
void ScrollCapture::turn(int notches, std::function<void(Frame)> then) {
    input_.wheel(notches);
    settle(std::move(then));
}

// Waits until the picture stops changing after a turn of the wheel: a frame that moved and then
// stays, or one that never moved for 0.35 s; at most 1.5 s.
void ScrollCapture::settle(std::function<void(Frame)> then) {
    auto settling = std::make_shared<Settling>();
    settling->clock.start();
    const Frame frame = grab();
    if (!frame) return then(std::nullopt);
    settling->moved = !ScrollStitcher::samePixels(*frame, run_->last);
    settling->candidate = *frame;
    poll(settling, std::move(then));
}

void ScrollCapture::poll(std::shared_ptr<Settling> settling, std::function<void(Frame)> then) {
    if (settling->clock.elapsed() >= 1500 || run_->stopped) return then(settling->candidate);
    after(40, [this, settling, then = std::move(then)]() mutable {
        const Frame next = grab();
        if (!next) return then(settling->candidate);
        const bool steady = ScrollStitcher::samePixels(*next, settling->candidate);
        // A picture that moved is settled when two frames in a row are equal. One that still
        // equals the last accepted frame may belong to a slow page, so it must hold past 350 ms:
        // with polls 40 ms apart, about the ninth.
        if (settling->moved) {
            if (steady) return then(*next);
        } else if (steady) {
            const bool unmoved = ScrollStitcher::samePixels(*next, run_->last);
            if (!unmoved || settling->clock.elapsed() > 350) return then(*next);
        } else {
            settling->moved = !ScrollStitcher::samePixels(*next, run_->last);
        }
        settling->candidate = *next;
        poll(settling, std::move(then));
    });
}

// finish() frees the run and leaves `run` dangling, so each branch returns right after it. With
// `lost` the frame may be an empty image, and it isn't read.
void ScrollCapture::stitched(StitchStep step, const QImage& frame) {
    Run& run = *run_;
    switch (step) {
        case StitchStep::added: {
            const ScrollPlan::Next next =
                ScrollPlan::afterAdded(run.stitcher.lastShift(), run.steps, frame.height(),
                                       run.stitcher.header(), run.stitcher.footer());
            run.pill->setHeight(run.stitcher.stitchedHeight());
            if (run.stopped) return finish(stoppedNote);
            run.last = frame;
            run.steps = next.steps;
            run.perNotch = next.perNotch;
            run.expectedShift = next.expectedShift;
            return turn(run.steps, [this](Frame settled) {
                if (!settled) return stitched(StitchStep::lost, {});
                stitched(run_->stitcher.add(*settled, run_->expectedShift), *settled);
            });
        }
        case StitchStep::full:
            run.pill->setHeight(run.stitcher.stitchedHeight());
            return finish(QStringLiteral("Stopped at the %1 px limit")
                              .arg(QLocale().toString(run.stitcher.maxHeight())));
        case StitchStep::same:
            if (run.stopped) return finish(run.stitcher.frames() < 2 ? didNotScroll : stoppedNote);
            return retrySame();
        case StitchStep::lost:
            return recoverLost();
    }
}

// Nothing moved: once more after a pause, in case the page was slow; the same again is the end.
void ScrollCapture::retrySame() {
    after(400, [this] {
        turn(run_->steps, [this](Frame settled) {
            if (!settled) return stitched(StitchStep::lost, {});
            // A second `same` is dealt with here; passed to stitched() it would only start another
            // retry, without end.
            const StitchStep step = run_->stitcher.add(*settled, run_->expectedShift);
            if (step != StitchStep::same) return stitched(step, *settled);
            if (run_->stopped) return finish(stoppedNote);
            if (run_->stitcher.frames() >= 2) return finish(QString());
            if (run_->climbed) return finish(didNotScroll);
            run_->climbed = true;
            run_->pill->setNote(QStringLiteral("Going to the top…"));
            climb();
        });
    });
}

// A page already at its end (a terminal at the bottom of its output) is captured from its top:
// up with the whole wheel until nothing moves, or as far up as the height limit reaches.
void ScrollCapture::climb() {
    turn(-ScrollPlan::maxSteps, [this](Frame settled) {
        Run& run = *run_;
        if (run.stopped) return finish(stoppedNote);
        if (!settled) return begin(run.last);
        // Upside down, content that went down moves up, as the stitcher measures it.
        ScrollStitcher pair;
        pair.add(run.last.mirrored(false, true));
        const StitchStep step = pair.add(settled->mirrored(false, true));
        // No movement on the first turn up means the area scrolls neither way; after some movement
        // it means the top is reached.
        if (step == StitchStep::same) {
            if (run.climb == 0) return finish(didNotScroll);
            return begin(run.last);
        }
        // A turn too far to match counts as a whole frame, so the climb still nears its limit.
        // With unmatched 800-row frames and a limit of 2,000, capturing down starts after the
        // third turn, at 2,400.
        run.climb += step == StitchStep::lost ? settled->height() : pair.lastShift();
        run.last = *settled;
        if (run.climb >= run.stitcher.maxHeight()) return begin(run.last);
        climb();
    });
}

// A frame that could not be matched: back to the last good one, then half the notches.
void ScrollCapture::recoverLost() {
    Run& run = *run_;
    // One notch can't be made smaller, so the page ends at its last matched frame.
    if (run.steps <= 1 || run.stopped) return finish(pageChanged);
    turn(-run.steps, [this](Frame) {
        if (run_->stopped) return finish(stoppedNote);
        const ScrollPlan::Next next = ScrollPlan::afterLost(run_->steps, run_->perNotch);
        run_->steps = next.steps;
        run_->expectedShift = next.expectedShift;
        turn(run_->steps, [this](Frame settled) {
            if (!settled) return stitched(StitchStep::lost, {});
            stitched(run_->stitcher.add(*settled, run_->expectedShift), *settled);
        });
    });
}

void ScrollCapture::finish(const QString& note) {
    const QImage page = run_->stitcher.compose();
    const qreal scale = run_->scale;
    // Page and scale are taken out before the run is freed. The input is let go before the signal,
    // so a slot can start another capture at once.
    cleanUp();
    if (!page.isNull() && openResult) ScrollResultView::open(page, scale, note, handoff_);
    emit finished(page, note);
}

// Every way out ends here: the input is let go and the pill closes, whatever happened.
void ScrollCapture::cleanUp() {
    input_.release();
    ++generation_;
    run_.reset();
}

/*
 * Takes a recording from the request to the saved file, through the states idle, countingDown,
 * recording and back to idle. start() runs the countdown, begin() reserves a file, starts the
 * recorder and puts up the frame and pill, and ended() clears them away when the recorder reports
 * that the file is done. Each failure in begin() shows a message and returns to idle, so a new
 * start() is accepted. The result window borrows the codecs, the worker pool and the cancel flag
 * from here.
 */
#include "app/recording/ScreenRecording.h"

#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/base/VideoFiles.h"
#include "app/capture/Countdown.h"
#include "app/recording/RecordingResult.h"
#include "app/recording/RecordingWindows.h"

#include <QDir>
#include <QFile>
#include <QScreen>

namespace {

// The latest instance made, which shared() hands out; null once that one is destroyed.
ScreenRecording* current = nullptr;

Recorder::Options fromSettings() {
    Recorder::Options options;
    options.format =
        Settings::string(Settings::RecordFormat) == u"mp4" ? VideoFormat::mp4 : VideoFormat::webm;
    // Only two rates come out: 59 gives 30, and 60 or more gives 60.
    options.fps = Settings::integer(Settings::RecordFrameRate) >= 60 ? 60 : 30;
    options.longest = std::chrono::minutes(
        std::clamp<qint64>(Settings::integer(Settings::RecordMinutes), 1, 240));
    return options;
}

}  // namespace

ScreenRecording::ScreenRecording(VideoCodecs& codecs, MakeFrames frames, Handoff handoff,
                                 std::optional<QString> unavailable, QObject* parent)
    : QObject(parent),
      codecs_(codecs),
      frames_(std::move(frames)),
      handoff_(std::move(handoff)),
      unavailable_(std::move(unavailable)) {
    current = this;
    clock_.setInterval(250);
    connect(&clock_, &QTimer::timeout, this, [this] {
        if (pill_ && recorder_) pill_->setTime(recorder_->elapsedMs(), recorder_->paused());
    });
}

ScreenRecording::~ScreenRecording() {
    if (current == this) current = nullptr;
    if (result_) result_->close();
    // Set before the wait, so a GIF in the making stops at its next frame instead of running to
    // its end. The wait is needed because the jobs use codecs_ and cancelled_.
    cancelled_ = true;
    work_.waitForDone();
}

ScreenRecording* ScreenRecording::shared() {
    return current;
}

bool ScreenRecording::paused() const {
    return recorder_ && recorder_->paused();
}

void ScreenRecording::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged();
}

void ScreenRecording::start(QScreen* screen, const QRect& pixels, const QRectF& area) {
    if (state_ != State::idle || !screen || pixels.isEmpty()) return;
    if (unavailable_) return HUD::show(*unavailable_);
    screen_ = screen;
    pixels_ = pixels;
    // Grown outward to whole points, so the frame never cuts into the area: x 10.4 with width 20.2
    // becomes x 10 with width 21.
    area_ = area.toAlignedRect();
    setState(State::countingDown);
    // FFmpeg's libraries load during the countdown, not as the recording starts.
    codecs_.prepare();
    if (countdownMs <= 0) return begin();
    countdown_ = std::make_unique<Countdown>(countdownMs, area_.center(), countdownHint, [this] {
        // Run from the countdown's own timer.
        countdown_.release()->deleteLater();
        // countdown_ is null by now, so from here stop() goes to the recorder.
        begin();
    });
}

void ScreenRecording::begin() {
    if (!screen_) return setState(State::idle);
    Recorder::Options options = fromSettings();
    const QString into = folder.isEmpty() ? VideoFiles::folder() : folder;
    if (!QDir().mkpath(into)) {
        HUD::show(QStringLiteral("Couldn't make the folder %1.").arg(into));
        return setState(State::idle);
    }
    // This takes the name on disk, so the failures further down have to remove the file again.
    options.path = VideoFiles::reserve(
        into, QDateTime::currentDateTime(),
        options.format == VideoFormat::mp4 ? QStringLiteral("mp4") : QStringLiteral("webm"));
    if (options.path.isEmpty()) {
        HUD::show(QStringLiteral("Couldn't make a file in %1.").arg(into));
        return setState(State::idle);
    }
    auto source = frames_(screen_, pixels_, Settings::boolean(Settings::RecordPointer));
    // Brings a source that couldn't be made and a recorder that couldn't start into one failure
    // path below.
    Status started = source ? succeeded() : Status(source.failure());
    if (source) {
        recorder_ = std::make_unique<Recorder>(std::move(source).value(), codecs_, options);
        connect(recorder_.get(), &Recorder::finished, this, &ScreenRecording::ended);
        started = recorder_->start();
    }
    if (!started) {
        recorder_.reset();
        QFile::remove(options.path);  // the reserved name, still empty
        HUD::show(started.failure().message);
        return setState(State::idle);
    }
    // Put up only after the recorder has started, so a failed start never flashes the frame.
    frame_ = std::make_unique<RecordingFrame>(area_);
    frame_->show();
    pill_ = std::make_unique<RecordingPill>([this] { togglePause(); }, [this] { stop(); });
    // Without room outside the area the pill stays hidden, so that it isn't in the video; stop()
    // and togglePause() still work for other callers.
    if (const auto at = RecordingPill::place(area_, screen_->availableGeometry(), pill_->size())) {
        pill_->move(*at);
        pill_->show();
    }
    clock_.start();
    setState(State::recording);
}

void ScreenRecording::stop() {
    // Cancelling the countdown returns to idle at once, and finished() is not emitted as nothing
    // was recorded.
    if (countdown_) {
        countdown_->stop();
        countdown_.reset();
        return setState(State::idle);
    }
    // This only asks: the state stays at recording until ended() runs.
    if (recorder_) recorder_->stop();
}

void ScreenRecording::togglePause() {
    if (!recorder_) return;
    recorder_->paused() ? recorder_->resume() : recorder_->pause();
    if (pill_) pill_->setTime(recorder_->elapsedMs(), recorder_->paused());
    // A pause doesn't change state_, so setState() would stay silent; listeners are told here to
    // look at paused() again.
    emit stateChanged();
}

void ScreenRecording::ended(const Recorder::Outcome& outcome) {
    clock_.stop();
    frame_.reset();
    pill_.reset();
    // Run from the recorder's own signal.
    recorder_.release()->deleteLater();
    setState(State::idle);
    // No frame was written, so the file is of no use and is removed.
    if (!outcome.kept) {
        QFile::remove(outcome.path);
        HUD::show(outcome.problem.isEmpty() ? QStringLiteral("Nothing was recorded.")
                                            : outcome.problem);
    } else {
        // Comes before the result window, whose summary already says that the file was copied.
        VideoFiles::copy(outcome.path);
        if (openResult) {
            // One result window at a time: the earlier one closes, though a GIF it started goes on
            // in the pool.
            if (result_) result_->close();
            result_ =
                new RecordingResult(codecs_, outcome, handoff_.uploadVideo, work_, cancelled_);
            result_->show();
        }
    }
    // Last, so listeners find the recorder gone and the file copied or removed; sent for a
    // recording that wasn't kept as well.
    emit finished(outcome);
}

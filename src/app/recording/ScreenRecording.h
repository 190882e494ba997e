#pragma once

#include "app/base/Handoff.h"
#include "app/recording/Recorder.h"
#include "platform/FrameSource.h"
#include "platform/VideoCodecs.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>

class Countdown;
class QScreen;
class RecordingFrame;
class RecordingPill;
class RecordingResult;

// A screen recording from start to result: a short countdown, then the recorder with a frame
// around the area and a pill beside it, then the file in the Videos folder, on the clipboard as a
// file and in a result window. One at a time, on the main thread.
class ScreenRecording : public QObject {
    Q_OBJECT
public:
    using MakeFrames = std::function<Result<std::unique_ptr<FrameSource>>(
        QScreen* screen, const QRect& pixels, bool pointer)>;
    // `unavailable`: why this desktop gives no frames, when it gives none.
    ScreenRecording(VideoCodecs& codecs, MakeFrames frames, Handoff handoff,
                    std::optional<QString> unavailable, QObject* parent = nullptr);
    ~ScreenRecording() override;

    // The application's; null when none runs.
    static ScreenRecording* shared();

    const std::optional<QString>& unavailable() const { return unavailable_; }

    enum class State { idle, countingDown, recording };
    State state() const { return state_; }
    bool paused() const;

    // Records `pixels` (device pixels from the screen's top-left) of `screen`, whose place on
    // the desktop in points is `area`, after the countdown.
    void start(QScreen* screen, const QRect& pixels, const QRectF& area);
    // Calls a countdown off, or ends the recording (finished() follows).
    void stop();
    void togglePause();

    // Whether finishing opens the result window (tests look at `finished` instead).
    bool openResult = true;
    int countdownMs = 3000;
    QString countdownHint;  // how to call it off
    // Where recordings go; empty: the Videos folder's "Kelvane".
    QString folder;

signals:
    void stateChanged();
    void finished(const Recorder::Outcome& outcome);

private:
    void begin();
    void ended(const Recorder::Outcome& outcome);
    void setState(State state);

    VideoCodecs& codecs_;
    MakeFrames frames_;
    Handoff handoff_;
    std::optional<QString> unavailable_;
    State state_ = State::idle;
    QPointer<QScreen> screen_;
    QRect pixels_;
    QRect area_;
    std::unique_ptr<Countdown> countdown_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<RecordingFrame> frame_;
    std::unique_ptr<RecordingPill> pill_;
    QTimer clock_;
    QPointer<RecordingResult> result_;
    // The result windows' reading and GIF making, waited for before the codecs may go.
    std::atomic<bool> cancelled_{false};
    QThreadPool work_;
};

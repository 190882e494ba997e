#pragma once

#include "app/base/Handoff.h"
#include "core/scroll/ScrollPlan.h"
#include "core/scroll/ScrollStitcher.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScrollInput.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScreen;
class ScrollPill;

// A scrolling capture: turns the wheel over an area by itself, waits for the picture to settle
// after each turn, stitches the settled frames, and opens the stitched page. Any click or key of
// the user stops it (and reaches no other window). One capture at a time, on the main thread;
// every wait is a timer, so the interface never freezes.
class ScrollCapture : public QObject {
    Q_OBJECT
public:
    ScrollCapture(ScreenGrabber& grabber, ScrollInput& input, Handoff handoff,
                  QObject* parent = nullptr);
    ~ScrollCapture() override;

    // The application's; null when none runs.
    static ScrollCapture* shared();

    // Captures `pixels` (device pixels from the screen's top-left) of `screen`, whose place on
    // the desktop in points is `area`.
    void start(QScreen* screen, const QRect& pixels, const QRectF& area);
    bool running() const { return run_ != nullptr; }
    // What the user's press does: stop after the current step.
    void stop();

    // Whether finishing opens the result window (tests look at `finished` instead).
    bool openResult = true;

signals:
    // The capture ended: the page (null when there is none) and the note shown with it.
    void finished(const QImage& page, const QString& note);

private:
    struct Run;
    using Frame = std::optional<QImage>;

    void after(int ms, std::function<void()> then);
    Frame grab();
    void firstFrame();
    void begin(const QImage& frame);
    void climb();
    void turn(int notches, std::function<void(Frame)> then);
    void settle(std::function<void(Frame)> then);
    void poll(std::shared_ptr<struct Settling> settling, std::function<void(Frame)> then);
    void stitched(StitchStep step, const QImage& frame);
    void retrySame();
    void recoverLost();
    void finish(const QString& note);
    void cleanUp();

    ScreenGrabber& grabber_;
    ScrollInput& input_;
    Handoff handoff_;
    std::unique_ptr<Run> run_;
    quint64 generation_ = 0;  // a timer of an earlier capture finds another number
};

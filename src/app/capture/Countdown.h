#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

// The seconds before a delayed capture, counted down in a small pill. The pill takes neither
// clicks nor the keyboard, so whatever the pointer hovers stays as it is, and it leaves the
// screen `clearMs` before the end, so the windows beneath have drawn themselves again by the time
// the screen is read. `done` runs once at the end; deleting the countdown cancels it.
class Countdown : public QObject {
    Q_OBJECT
public:
    static constexpr int clearMs = 250;

    // `near`: the tray icon's corner or the pointer, in points of the desktop; `hint` says how to
    // cancel.
    Countdown(int delayMs, QPoint near, QString hint, std::function<void()> done);
    ~Countdown() override;

    // Takes the pill away; `done` will not run.
    void stop();
    // The pill, while it shows.
    QWidget* pill() const;
    // Whole seconds left, rounded up.
    int secondsLeft() const;

private:
    void tick();

    int delayMs_;
    QString hint_;
    std::function<void()> done_;
    std::unique_ptr<QWidget> pill_;
    QElapsedTimer clock_;
    QTimer tick_, clear_, end_;
};

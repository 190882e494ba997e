#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// A thin frame just outside the area being recorded, never in the video: its window is shaped to
// the frame alone, so the area shows what is beneath it, and it takes no input.
class RecordingFrame : public QWidget {
public:
    static constexpr int gap = 2,
                         thickness = 2;  // points between the area and the frame; its width
    explicit RecordingFrame(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The small bar beside the area while it is recorded: the time so far, Pause or Resume, and
// Stop. It never takes the keyboard.
class RecordingPill : public QWidget {
    Q_OBJECT
public:
    RecordingPill(std::function<void()> togglePause, std::function<void()> stop);
    void setTime(qint64 ms, bool paused);
    QString text() const;

    // Where the pill goes for an area on a screen's visible part (points): below the area when
    // it fits there, else above it, else nowhere (the area fills the screen: the pill would be
    // in the video).
    static std::optional<QPoint> place(const QRect& area, const QRect& visible, const QSize& pill);

private:
    QLabel* time_;
    QPushButton* pause_;
};

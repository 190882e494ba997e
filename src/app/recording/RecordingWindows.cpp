/*
 * Two overlay windows shown around a recording: an outline cut to a ring by a window mask, and a
 * small bar whose buttons call the functions it was given. Neither knows the recorder; the owner
 * passes the time in through setTime() and asks place() for a spot outside the recorded area.
 */
#include "app/recording/RecordingWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegion>

namespace {

constexpr Qt::WindowFlags overlayFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::WindowDoesNotAcceptFocus | Qt::Tool |
                                         Qt::X11BypassWindowManagerHint;

QString clock(qint64 ms) {
    // Rounded down, so the running time shows only whole seconds that have passed: 1,999 ms is
    // "0:01".
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

RecordingFrame::RecordingFrame(const QRect& area)
    : QWidget(nullptr, overlayFlags | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Kelvane recording frame"));
    // 2 + 2 = 4 points on each side: an area of 100 by 50 at (10, 10) gets a window of 108 by 58
    // at (6, 6).
    const int out = gap + thickness;
    setGeometry(area.adjusted(-out, -out, out, out));
    const QRect whole(QPoint(), size());
    // Cuts out all but the outer 2 points, leaving the gap and the area open; paintEvent() can
    // therefore fill the whole rectangle.
    setMask(QRegion(whole).subtracted(
        QRegion(whole.adjusted(thickness, thickness, -thickness, -thickness))));
}

void RecordingFrame::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(230, 40, 40));
}

RecordingPill::RecordingPill(std::function<void()> togglePause, std::function<void()> stop)
    : QWidget(nullptr, overlayFlags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Kelvane recording"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 4);
    time_ = new QLabel(this);
    time_->setMinimumWidth(70);
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    auto* stopButton = new QPushButton(QStringLiteral("Stop"), this);
    for (QPushButton* button : {pause_, stopButton}) button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(time_);
    layout->addWidget(pause_);
    layout->addWidget(stopButton);
    connect(pause_, &QPushButton::clicked, this, [togglePause] { togglePause(); });
    connect(stopButton, &QPushButton::clicked, this, [stop] { stop(); });
    // The label needs its text before adjustSize() measures it, since place() is given the
    // resulting size before the pill is shown.
    setTime(0, false);
    adjustSize();
}

void RecordingPill::setTime(qint64 ms, bool paused) {
    time_->setText((paused ? QStringLiteral("Paused ") : QStringLiteral("● ")) + clock(ms));
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

QString RecordingPill::text() const {
    return time_->text();
}

std::optional<QPoint> RecordingPill::place(const QRect& area, const QRect& visible,
                                           const QSize& pill) {
    const int margin = RecordingFrame::gap + RecordingFrame::thickness + 6;
    // Centred on the area, then kept on the screen: on one 1920 wide, a pill of 200 centred at
    // 1900 moves from 1800 to 1720. The max() keeps the upper bound from falling below the lower,
    // which std::clamp requires, when the pill is wider than the screen.
    const int x = std::clamp(area.center().x() - pill.width() / 2, visible.left(),
                             std::max(visible.left(), visible.right() + 1 - pill.width()));
    // With a margin of 10, a pill 40 high under an area ending at 1050 needs 1100, too much for a
    // screen ending at 1079. If that area starts at 300, the pill goes above it, at 250.
    if (area.bottom() + margin + pill.height() <= visible.bottom())
        return QPoint(x, area.bottom() + margin);
    if (area.top() - margin - pill.height() >= visible.top())
        return QPoint(x, area.top() - margin - pill.height());
    return std::nullopt;
}

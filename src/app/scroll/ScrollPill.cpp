/*
 * Draws a one-line status label beside a captured area, in one of two kinds of window chosen by
 * whether a stop callback is given. Without a callback the window is just the label's size, is
 * placed by the constructor and lets input through. With one, present() maximizes a see-through
 * window, the resize that follows places the label on it and masks the window to that spot, and a
 * click or Escape runs the callback. setHeight and setNote replace the same text, which paintEvent
 * draws at pill_.
 */
#include "app/scroll/ScrollPill.h"

#include "app/base/Hud.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

Qt::WindowFlags flagsFor(bool clickable) {
    const Qt::WindowFlags common =
        Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (clickable) return common;
    return common | Qt::Tool | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
}

}  // namespace

// The base class is built first, so flagsFor sees `stop` before it is moved into stop_. The
// constructor's body has to test stop_, since `stop` no longer holds the callback by then.
ScrollPill::ScrollPill(const QRectF& area, QScreen* screen, std::function<void()> stop)
    : QWidget(nullptr, flagsFor(bool(stop))), screen_(screen), stop_(std::move(stop)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Kelvane scrolling"));
    text_ = QStringLiteral("Scrolling…  ") + howToStop();
    const QPointF at = screen ? place(area, screen->availableGeometry()) : QPointF();
    if (!stop_) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(width, height);
        pill_ = rect();
        if (screen) move(at.toPoint());
        // Round ends: see-through where a compositor runs, else the window takes their shape.
        if (HUD::translucent())
            setAttribute(Qt::WA_TranslucentBackground);
        else
            HUD::shapeToPill(*this);
        return;
    }
    setAttribute(Qt::WA_TranslucentBackground);
    if (!screen) return;
    // From desktop points to the screen's own: on a screen that starts at x 1920, an area at x
    // 2000 is kept as 80.
    area_ = area.translated(-screen->geometry().topLeft());
    setGeometry(screen->geometry());
}

// Maximized rather than full screen: mutter's cast of a screen that a full-screen window covers
// shows that window alone (see-through parts black), not what is below it.
void ScrollPill::present() {
    if (!stop_ || !screen_) return show();
    winId();
    windowHandle()->setScreen(screen_);
    setGeometry(screen_->availableGeometry());
    showMaximized();
}

QPoint ScrollPill::placeOnCanvas(const QRectF& area, const QSize& canvas, const QSize& screen) {
    // The height that panels may take, at the top or the bottom. With a 1080 screen, a 1040 canvas
    // and an area top of 200, the pill goes to 200 - 10 - 34 - 40 = 116. Under a top panel of 40
    // it ends at 190 on the screen, still 10 clear of the area.
    const int slack = std::max(0, screen.height() - canvas.height());
    // std::clamp needs its lower bound not above its upper one, hence the inner max for a canvas
    // narrower than the pill and its margins.
    const int x =
        std::clamp(int(area.center().x()) - width / 2, 8, std::max(8, canvas.width() - width - 8));
    const int above = int(area.top()) - 10 - height - slack;
    if (above >= 0) return {x, above};
    const int below = int(std::ceil(area.bottom())) + 10;
    return {x, std::max(0, std::min(below, canvas.height() - 8 - height))};
}

void ScrollPill::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!stop_ || !screen_) return;
    pill_ = QRect(placeOnCanvas(area_, size(), screen_->size()), QSize(width, height));
    setMask(QRegion(pill_));  // the window takes input only there
    update();
}

QString ScrollPill::howToStop() const {
    return stop_ ? QStringLiteral("Click here to stop") : QStringLiteral("Esc or click to stop");
}

// The desktop may give the pill's window the keyboard as it opens (GNOME does).
void ScrollPill::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
    if (stop_ && event->key() == Qt::Key_Escape) stop_();
}

void ScrollPill::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (stop_) stop_();
}

QPointF ScrollPill::place(const QRectF& area, const QRectF& visible) {
    const qreal x = std::min(visible.right() - (width + 8),
                             std::max(area.center().x() - width / 2.0, visible.left() + 8));
    if (area.top() - 10 - height >= visible.top()) return {x, area.top() - 10 - height};
    return {x, std::min(visible.bottom() - 8 - height, area.bottom() + 10)};
}

void ScrollPill::setHeight(int pixels) {
    text_ = QStringLiteral("Scrolling…  %1 px  ·  %2").arg(QLocale().toString(pixels), howToStop());
    update();
}

void ScrollPill::setNote(const QString& note) {
    text_ = note + QStringLiteral("  ·  ") + howToStop();
    update();
}

void ScrollPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // pill_ starts at the origin in the small window and anywhere on the maximized one, so the
    // drawing below serves both.
    p.translate(pill_.topLeft());
    QPainterPath pill;
    pill.addRoundedRect(QRectF(0, 0, width, height), 17, 17);
    const bool seeThrough = testAttribute(Qt::WA_TranslucentBackground);
    p.fillPath(pill, QColor::fromRgbF(0.12f, 0.12f, 0.12f, seeThrough ? 0.92f : 1));
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(16, 8, width - 32, 18), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

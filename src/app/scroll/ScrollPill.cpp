/*
 * Paints a one-line label of fixed size, placed once when it is made. Later calls replace the
 * whole text and ask for a repaint; the window itself never moves.
 */
#include "scroll/ScrollPill.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

// The flags let the wheel and clicks pass through to what lies below, and leave the focus with the
// window being scrolled.
ScrollPill::ScrollPill(const QRectF& area, QScreen* screen)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint),
      text_(QStringLiteral("Scrolling…  Esc or click to stop")) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(width, height);
    setWindowTitle(QStringLiteral("Kelvane scrolling"));
    if (screen) move(place(area, screen->availableGeometry()).toPoint());
}

// An area from x 100 to 500 with its top at 200, on a 1920-wide screen, gives x = 300 - 190 = 110
// and y = 200 - 10 - 34 = 156. With its top at 30, y would be -14, so the pill goes below. The
// right limit is applied last and wins on a screen too narrow for both.
QPointF ScrollPill::place(const QRectF& area, const QRectF& visible) {
    const qreal x = std::min(visible.right() - (width + 8),
                             std::max(area.center().x() - width / 2.0, visible.left() + 8));
    if (area.top() - 10 - height >= visible.top()) return {x, area.top() - 10 - height};
    return {x, std::min(visible.bottom() - 8 - height, area.bottom() + 10)};
}

void ScrollPill::setHeight(int pixels) {
    text_ = QStringLiteral("Scrolling…  %1 px  ·  Esc or click to stop")
                .arg(QLocale().toString(pixels));
    update();
}

void ScrollPill::setNote(const QString& note) {
    text_ = note + QStringLiteral("  ·  Esc or click to stop");
    update();
}

void ScrollPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(31, 31, 31));  // the corners, where nothing composites them away
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 17, 17);
    p.fillPath(pill, QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.92f));
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(16, 8, width - 32, 18), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

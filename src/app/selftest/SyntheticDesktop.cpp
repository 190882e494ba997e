/*
 * Paints a pretend desktop with QPainter and tells where a given piece of its text ends up in it.
 * A scene is plain data made by one of the ready-made builders; draw() turns it into pixels and
 * textBox() measures it. The two never talk to each other: they agree because both start from the
 * same line offsets, spacing and font, so a change to how a line is placed has to reach both.
 * Measuring and drawing text need a running QGuiApplication.
 */
#include "app/selftest/SyntheticDesktop.h"

#include "core/images/Images.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace {

const QRectF standardWindow(180, 120, 820, 560);

QColor grey(qreal level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QFont systemFont(qreal size, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(qRound(size));  // one point is one font pixel, whatever the device
    font.setBold(bold);
    return font;
}

// A gradient across the whole area along a line 35° below the horizontal, its ends where the
// area's corners project onto that line.
QLinearGradient wallpaper(const QRectF& area) {
    const QPointF direction(qCos(qDegreesToRadians(35.0)), qSin(qDegreesToRadians(35.0)));
    const QPointF centre = area.center();
    // Offsets are measured from the centre, which is at 0, and the corners lie symmetrically, so
    // low ends up as -high. For 1440 × 900 that is 720 × 0.819 + 450 × 0.574, about 848 points
    // either way.
    qreal low = 0, high = 0;
    for (const QPointF corner :
         {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        const QPointF d = corner - centre;
        const qreal along = d.x() * direction.x() + d.y() * direction.y();
        low = std::min(low, along);
        high = std::max(high, along);
    }
    QLinearGradient gradient(centre + direction * low, centre + direction * high);
    gradient.setColorAt(0, QColor::fromRgbF(0.10f, 0.10f, 0.36f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.48f, 0.24f, 0.62f));
    gradient.setColorAt(1, QColor::fromRgbF(0.94f, 0.54f, 0.36f));
    return gradient;
}

void drawText(QPainter& p, const QString& text, const QFont& font, QPointF topLeft) {
    // QPainter::drawText takes the baseline, so the ascent is added to make `topLeft` the top of
    // the letters. textBox() counts on this when it uses the same point as the top of its box.
    p.setFont(font);
    p.drawText(topLeft + QPointF(0, QFontMetricsF(font).ascent()), text);
}

// Where the lines of the body start, from the window's top-left corner, and how far apart.
const QPointF firstLine(48, 150);
constexpr qreal lineSpacing = 42;
constexpr qreal bodySize = 19;

}  // namespace

QRectF SyntheticDesktop::textBox(int line, const QString& part) const {
    if (line < 0 || line >= lines.size()) return {};
    // Only the first match counts. Looking for an empty string succeeds at 0, hence the extra test
    // for an empty `part` below.
    const qsizetype at = lines[line].indexOf(part);
    if (at < 0 || part.isEmpty()) return {};
    const QFontMetricsF metrics(systemFont(bodySize, false));
    const QPointF origin = window.topLeft() + firstLine + QPointF(0, lineSpacing * line);
    return QRectF(origin + QPointF(metrics.horizontalAdvance(lines[line].left(at)), 0),
                  QSizeF(metrics.horizontalAdvance(part), metrics.ascent() + metrics.descent()));
}

SyntheticDesktop SyntheticDesktop::standard() {
    return {QSizeF(1440, 900),
            2,
            standardWindow,
            {QStringLiteral("Revenue grew 24% year over year, led by the new product line."),
             QStringLiteral("Customer satisfaction reached an all-time high of 92%."),
             QStringLiteral("Account numbers 4417-1234-5678 and 9921-7765-1102 are redacted."),
             QStringLiteral("Next quarter we focus on onboarding and performance."),
             QStringLiteral("The design team shipped the glass interface refresh.")}};
}

SyntheticDesktop SyntheticDesktop::fish() {
    SyntheticDesktop desktop = standard();
    desktop.lines = {QStringLiteral("Tonight: grilled salmon and trout tacos."),
                     QStringLiteral("Lunch: tuna salad with lemon.")};
    return desktop;
}

SyntheticDesktop SyntheticDesktop::tiny() {
    // The sides differ on purpose of use: a quarter turn shows as 20 × 40, a flip stays 40 × 20.
    return {QSizeF(40, 20), 1, QRectF(2, 2, 30, 10), {}};
}

std::optional<QImage> SyntheticDesktop::draw() const {
    // Points become pixels here: 1440 × 900 at scale 2 gives 2880 × 1800.
    const QSize pixels((size * scale).toSize());
    auto image = Images::makeSurface(pixels, Images::Surface::Opaque);
    if (!image || pixels.isEmpty()) return std::nullopt;
    QPainter p(&*image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // From here on everything is given in points, and the painter does the scaling.
    p.scale(scale, scale);
    const QRectF all(QPointF(0, 0), size);
    p.fillRect(all, wallpaper(all));

    QPainterPath shadow, body;
    // The white body covers all of the shadow but a strip 10 points high along the bottom edge.
    shadow.addRoundedRect(window.translated(0, 10), 12, 12);
    body.addRoundedRect(window, 12, 12);
    p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.25f));
    p.fillPath(body, Qt::white);
    p.save();
    // The band is a plain rectangle; the clip keeps its top corners inside the rounded ones.
    // restore() drops the clip again.
    p.setClipPath(body);
    p.fillRect(QRectF(window.topLeft(), QSizeF(window.width(), 28)), grey(0.95));
    p.restore();
    const QColor dots[] = {QColor::fromRgbF(1, 0.37f, 0.34f), QColor::fromRgbF(1, 0.74f, 0.18f),
                           QColor::fromRgbF(0.16f, 0.78f, 0.25f)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(dots[i]);
        // The dots start at x = 14, 34 and 54; 8 points above and below the 12-point circle centre
        // it in the 28-point band.
        p.drawEllipse(QRectF(window.topLeft() + QPointF(14 + 20 * i, 8), QSizeF(12, 12)));
    }

    p.setPen(grey(0.1));
    drawText(p, title, systemFont(30, true), window.topLeft() + QPointF(48, 80));
    p.setPen(grey(0.3));
    const QFont text = systemFont(bodySize, false);
    for (int i = 0; i < lines.size(); ++i)
        drawText(p, lines[i], text, window.topLeft() + firstLine + QPointF(0, lineSpacing * i));
    // The return value is made before `p` would go out of scope, so painting has to end first.
    p.end();
    return image;
}

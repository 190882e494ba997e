/*
 * Shows a short message in a small rounded window that takes neither focus nor clicks. Showing one
 * closes the window before it, creates a new one and starts a timer that closes that one. A single
 * guarded pointer remembers the current window and becomes null by itself when the window is
 * deleted, so callers never see a dangling one.
 */
#include "Hud.h"

#include "Settings.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

class HudPanel : public QWidget {
public:
    explicit HudPanel(const QString& text)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
          text_(text),
          bright_(Settings::boolean(Settings::BrightMode)) {
        // Closing is what frees the window, as it has no parent to do it.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("KelvaneHud"));
        QFont font = this->font();
        font.setPointSizeF(bright_ ? 16 : 14);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text_);
        // The extra 36 and 20 are twice the margins of 18 and 10 that paintEvent leaves around the
        // text; change them together.
        setFixedSize(int(std::ceil(textSize.width())) + 36, int(std::ceil(textSize.height())) + 20);
        // Without a compositor translucency is not available; the mask keeps the corners round.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = box.height() / 2;
        p.setPen(bright_ ? QPen(Qt::white, 2) : Qt::NoPen);
        p.setBrush(bright_ ? QColor(Qt::black) : QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f));
        p.drawRoundedRect(box, radius, radius);
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()).adjusted(18, 10, -18, -10), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    bool bright_;
};

QPointer<HudPanel>& current() {
    static QPointer<HudPanel> panel;
    return panel;
}

}  // namespace

namespace HUD {

void show(const QString& text) {
    if (current()) current()->close();
    auto* panel = new HudPanel(text);  // deletes itself when closed
    panel->setAccessibleName(text);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // bottom() is the last row inside the area, hence the + 1. With an area 1040 high and a
        // panel 40 high, the top is 1040 - 90 - 40 = 910.
        panel->move(area.center().x() - panel->width() / 2,
                    area.bottom() + 1 - 90 - panel->height());
    }
    panel->show();
    current() = panel;
    // The panel is the timer's context, so the call is dropped if the panel is deleted first. The
    // comparison leaves a newer message alone.
    QTimer::singleShot(lifetimeMs, panel, [panel] {
        if (current() == panel) {
            panel->close();
            current() = nullptr;
        }
    });
}

QWidget* panel() {
    return current();
}

}  // namespace HUD

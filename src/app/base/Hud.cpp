#include "app/base/Hud.h"

#include "app/base/Settings.h"
#include "platform/WindowShaper.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <optional>
#include <utility>

namespace {

WindowShaper* shaper = nullptr;

// A pill (a rectangle with round ends) of whole device pixels: every pixel whose centre lies
// inside the round ends.
QRegion pillPixels(QSize size) {
    QRegion region;
    const qreal radius = size.height() / 2.0;
    for (int y = 0; y < size.height(); ++y) {
        const qreal dy = y + 0.5 - radius;
        const qreal reach = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int left = int(std::ceil(radius - reach - 0.5));
        const int width = size.width() - 2 * left;
        if (width > 0) region += QRect(left, y, width, 1);
    }
    return region;
}

Qt::WindowFlags panelFlags(bool clickable) {
    const Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::WindowDoesNotAcceptFocus;
    return clickable ? flags : flags | Qt::WindowTransparentForInput;
}

// Wider than this, a message is shortened in its middle (a long path keeps both ends).
constexpr qreal widestText = 900;

class HudPanel : public QWidget {
public:
    HudPanel(const QString& text, bool translucent, std::function<void()> clicked)
        : QWidget(nullptr, panelFlags(bool(clicked))),
          text_(text),
          bright_(Settings::boolean(Settings::BrightMode)),
          translucent_(translucent),
          clicked_(std::move(clicked)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("KelvaneHud"));
        setWindowTitle(QStringLiteral("Kelvane Message"));
        const QFont font = HUD::pillFont(this->font(), bright_);
        setFont(font);
        text_ = QFontMetricsF(font).elidedText(text_, Qt::ElideMiddle, widestText);
        const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text_);
        if (clicked_) setCursor(Qt::PointingHandCursor);
        setFixedSize(int(std::ceil(textSize.width())) + 36, int(std::ceil(textSize.height())) + 20);
    }

    void shapeToPill() {
        if (!translucent_) HUD::shapeToPill(*this);
    }

    // Draws nothing from now on, at once: a desktop that animates closing windows keeps showing
    // a closed one a moment longer, and its last frame must be empty.
    void vanish() {
        vanished_ = true;
        repaint();
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        if (!clicked_) return;
        const std::function<void()> clicked = clicked_;
        close();
        clicked();
    }
    void paintEvent(QPaintEvent*) override {
        if (vanished_ && translucent_) return;
        HUD::paintPill(*this, text_, bright_, translucent_);
    }

private:
    bool vanished_ = false;
    QString text_;
    bool bright_;
    bool translucent_;
    std::function<void()> clicked_;
};

QPointer<HudPanel>& currentPanel() {
    static QPointer<HudPanel> panel;
    return panel;
}

// Messages waiting for the holds to end: how many holds there are, and the latest message.
struct Waiting {
    QString text;
    std::function<void()> clicked;
};
int holds = 0;
std::optional<Waiting> waiting;

}  // namespace

namespace HUD {

void setWindowShaper(WindowShaper* windowShaper) {
    shaper = windowShaper;
}

QFont pillFont(QFont base, bool bright) {
    base.setPointSizeF(bright ? 16 : 14);
    base.setWeight(QFont::DemiBold);
    return base;
}

void paintPill(QWidget& pill, const QString& text, bool bright, bool translucent) {
    QPainter p(&pill);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill =
        bright ? QColor(Qt::black) : QColor::fromRgbF(0.1f, 0.1f, 0.1f, translucent ? 0.9f : 1);
    if (!translucent) p.fillRect(pill.rect(), fill);
    const QRectF box = QRectF(pill.rect()).adjusted(1, 1, -1, -1);
    const qreal radius = box.height() / 2;
    p.setPen(bright ? QPen(Qt::white, 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    p.setPen(Qt::white);
    p.drawText(QRectF(pill.rect()).adjusted(18, 10, -18, -10), Qt::AlignCenter, text);
}

bool translucent() {
    return !shaper || shaper->translucent();
}

// Without a compositor translucent pixels show black: the window itself takes the pill's
// outline, to the device pixel, and everything inside it is painted opaque.
void shapeToPill(QWidget& pill) {
    pill.winId();
    QWindow* window = pill.windowHandle();
    const qreal ratio = window ? window->devicePixelRatio() : 1;
    const QSize pixels(int(std::lround(pill.width() * ratio)),
                       int(std::lround(pill.height() * ratio)));
    if (window && shaper && shaper->shape(*window, pillPixels(pixels))) return;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(pill.rect()), pill.height() / 2.0, pill.height() / 2.0);
    pill.setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void show(const QString& text, std::function<void()> clicked) {
    if (holds > 0) {
        waiting = Waiting{text, std::move(clicked)};
        return;
    }
    showAnyway(text, std::move(clicked));
}

void showAnyway(const QString& text, std::function<void()> clicked) {
    if (currentPanel()) currentPanel()->close();
    const int lifetime = clicked ? clickableLifetimeMs : lifetimeMs;
    auto* panel = new HudPanel(text, translucent(),
                               std::move(clicked));  // deletes itself
    panel->setAccessibleName(text);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        panel->move(area.center().x() - panel->width() / 2,
                    area.bottom() + 1 - 90 - panel->height());
    }
    panel->shapeToPill();
    panel->show();
    currentPanel() = panel;
    QTimer::singleShot(lifetime, panel, [panel] {
        if (currentPanel() == panel) {
            panel->close();
            currentPanel() = nullptr;
        }
    });
}

void hide() {
    if (currentPanel()) currentPanel()->close();
}

QWidget* panel() {
    return currentPanel();
}

Hold::Hold() {
    ++holds;
    if (!currentPanel()) return;
    currentPanel()->vanish();
    currentPanel()->close();
    // The compositor has the empty frame and the closing before anything reads the screen, and
    // a moment to draw the screen without it (a loaded desktop drew it late).
    QGuiApplication::sync();
    QEventLoop settle;
    QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
    settle.exec();
}

Hold::~Hold() {
    if (--holds > 0 || !waiting) return;
    Waiting message = *std::exchange(waiting, std::nullopt);
    // After the code that held them has finished with the screen.
    QTimer::singleShot(0, qApp,
                       [message = std::move(message)] { show(message.text, message.clicked); });
}

}  // namespace HUD

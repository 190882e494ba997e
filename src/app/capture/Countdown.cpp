/*
 * Shows a small pill that counts down and runs a callback when the time is up. The constructor
 * starts everything: tick_ refreshes the text, clear_ takes the pill away shortly before the end,
 * and end_ hands over `done`. The text is worked out from clock_ and not from the number of ticks,
 * so late ticks do not make the count drift.
 */
#include "app/capture/Countdown.h"

#include "app/base/Hud.h"
#include "app/base/Settings.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

class CountdownPill : public QWidget {
public:
    explicit CountdownPill(bool translucent)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
          translucent_(translucent),
          bright_(Settings::boolean(Settings::BrightMode)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("KelvaneCountdown"));
        setWindowTitle(QStringLiteral("Kelvane Countdown"));
        setFont(HUD::pillFont(font(), bright_));
    }

    // Sized for the longest text it will show, so the pill does not change size as it counts.
    void fit(const QString& longest) {
        // Uses the font set in the constructor. The text is rounded up and given 36 points more in
        // width and 20 in height: 100.2 x 15.5 becomes 137 x 36.
        const QSizeF size = QFontMetricsF(font()).size(Qt::TextSingleLine, longest);
        setFixedSize(int(std::ceil(size.width())) + 36, int(std::ceil(size.height())) + 20);
    }

    void say(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { HUD::paintPill(*this, text_, bright_, translucent_); }

private:
    QString text_;
    bool translucent_, bright_;
};

QString sentence(int seconds, const QString& hint) {
    return QStringLiteral("Capture in %1").arg(seconds) +
           (hint.isEmpty() ? QString() : QStringLiteral(" · ") + hint);
}

// Beside `near`, on its screen: below and to the right of it where there is room, else on the
// other side.
QPoint placed(QSize size, QPoint near) {
    constexpr int gap = 16;
    QScreen* screen = QGuiApplication::screenAt(near);
    // A point on no screen counts as on the primary one; with no screen at all it is returned
    // unchanged.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return near;
    const QRect area = screen->availableGeometry();
    QPoint at = near + QPoint(gap, gap);
    // On an area whose right edge is 1919, a pill 200 wide near x = 1800 would reach 2016, so it
    // goes to 1584 on the left.
    if (at.x() + size.width() > area.right()) at.setX(near.x() - gap - size.width());
    if (at.y() + size.height() > area.bottom()) at.setY(near.y() - gap - size.height());
    // std::clamp needs an upper bound no lower than the lower one, which the max keeps for a pill
    // wider than the screen; its left edge then stays in view.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    return at;
}

}  // namespace

Countdown::Countdown(int delayMs, QPoint near, QString hint, std::function<void()> done)
    : delayMs_(delayMs), hint_(std::move(hint)), done_(std::move(done)) {
    // Started before the first secondsLeft(), which reads it.
    clock_.start();
    auto pill = std::make_unique<CountdownPill>(HUD::translucent());
    // Measured with at least two digits, so going from 10 to 9 does not change the width.
    pill->fit(sentence(std::max(10, secondsLeft()), hint_));
    pill->say(sentence(secondsLeft(), hint_));
    pill->move(placed(pill->size(), near));
    if (!HUD::translucent()) HUD::shapeToPill(*pill);
    pill_ = std::move(pill);
    // A delay of 250 ms or less never shows the pill.
    if (delayMs_ > clearMs) pill_->show();

    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, &Countdown::tick);
    tick_.start();
    clear_.setSingleShot(true);
    connect(&clear_, &QTimer::timeout, this, [this] {
        tick_.stop();
        pill_.reset();
    });
    clear_.start(std::max(0, delayMs_ - clearMs));
    end_.setSingleShot(true);
    end_.setTimerType(Qt::PreciseTimer);
    // Run after the timer's signal, since `done` may well delete this countdown.
    connect(&end_, &QTimer::timeout, this, [this] {
        // Emptying done_ first means it can be handed over only once. The queued call is dropped
        // if the countdown is deleted before it runs.
        if (auto done = std::exchange(done_, nullptr)) QTimer::singleShot(0, this, done);
    });
    end_.start(delayMs_);
}

Countdown::~Countdown() = default;

void Countdown::stop() {
    tick_.stop();
    clear_.stop();
    end_.stop();
    done_ = nullptr;
    pill_.reset();
}

QWidget* Countdown::pill() const {
    return pill_.get();
}

int Countdown::secondsLeft() const {
    const qint64 left = std::max<qint64>(0, delayMs_ - clock_.elapsed());
    // 2001 ms left reads as 3 and 2000 ms as 2; 0 comes only when the time is up.
    return int((left + 999) / 1000);
}

void Countdown::tick() {
    // pill_ is empty once clear_ or stop() has taken it. The cast holds because the constructor
    // puts nothing but a CountdownPill there.
    if (auto* pill = static_cast<CountdownPill*>(pill_.get()))
        pill->say(sentence(secondsLeft(), hint_));
}

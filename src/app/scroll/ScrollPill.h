#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QScreen;

// The small label beside the area while a scrolling capture runs: how tall the page is so far,
// and how to stop. It takes no input and never the focus, unless it is given `stop`: then a
// click on it stops the capture, for desktops that let no program take the user's own presses
// (Wayland). Those desktops let no program place its windows either, so that pill is drawn on
// a see-through maximized window whose only input is the pill itself.
class ScrollPill : public QWidget {
    Q_OBJECT
public:
    ScrollPill(const QRectF& area, QScreen* screen, std::function<void()> stop = {});
    // Shows the pill on its screen.
    void present();
    void setHeight(int pixels);
    // Says what happens before the capture starts ("Going to the top…").
    void setNote(const QString& note);
    const QString& text() const { return text_; }

    // Where the pill goes for an area (both in desktop points): above it when there is room in
    // the visible part of the screen, else below; always inside it.
    static QPointF place(const QRectF& area, const QRectF& visible);
    // Where the pill goes in a maximized window of `canvas` size on a screen of `screen` size,
    // for an area in the screen's points. The window's place on the screen is unknown (panels
    // take the difference, on any side): above the area it keeps clear of the area wherever
    // the window lies, else it goes below.
    static QPoint placeOnCanvas(const QRectF& area, const QSize& canvas, const QSize& screen);
    // Wider than the 330 points the text needs in a narrower face: DejaVu Sans takes 350.
    static constexpr int width = 380, height = 34;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString howToStop() const;

    QString text_;
    QPointer<QScreen> screen_;
    std::function<void()> stop_;
    QRect pill_;   // where the pill is drawn in the window
    QRectF area_;  // the captured area on the screen, for a pill on a maximized window
};

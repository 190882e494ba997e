#pragma once

#include <QWidget>

class QScreen;

// The small label beside the area while a scrolling capture runs: how tall the page is so far,
// and how to stop. It takes no input and never the focus.
class ScrollPill : public QWidget {
    Q_OBJECT
public:
    ScrollPill(const QRectF& area, QScreen* screen);
    void setHeight(int pixels);
    // Says what happens before the capture starts ("Going to the top…").
    void setNote(const QString& note);
    const QString& text() const { return text_; }

    // Where the pill goes for an area (both in desktop points): above it when there is room in
    // the visible part of the screen, else below; always inside it.
    static QPointF place(const QRectF& area, const QRectF& visible);
    // Wider than the 330 points the text needs in a narrower face: DejaVu Sans takes 350.
    static constexpr int width = 380, height = 34;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

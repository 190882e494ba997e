#pragma once

#include "app/base/Handoff.h"

#include <QImage>
#include <QWidget>

// The stitched page: the picture fitted to the window's width in a scrolling view, its size and
// how the capture ended, and Copy, Save…, Upload and Ask AI (Ctrl+C and Ctrl+S too).
class ScrollResultView : public QWidget {
    Q_OBJECT
public:
    ScrollResultView(QImage page, qreal scale, QString note, Handoff handoff,
                     QWidget* parent = nullptr);
    const QImage& page() const { return page_; }
    QString caption() const;

    void copy();
    void save();

    // Opens the result window for a page.
    static QWidget* open(const QImage& page, qreal scale, const QString& note,
                         const Handoff& handoff);

private:
    QImage page_;
    qreal scale_;
    QString note_;
    Handoff handoff_;
};

#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

// Pictures of text for the recognition tests: dark text on white in a plain sans face, as a
// screen at scale 2 shows it.
struct PlacedText {
    QString text;
    QPointF at;  // the baseline's start, in pixels
};

QImage textPicture(QSize size, const QList<PlacedText>& texts, int pixelSize = 32);

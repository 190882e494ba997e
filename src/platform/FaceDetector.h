#pragma once

#include "core/base/Result.h"

#include <QImage>
#include <QList>
#include <QRectF>

// Finds faces in a picture: one box per face, in the unit square of the picture with the origin
// at the bottom left. Synchronous and not thread-safe: one thread at a time uses a detector.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    virtual Result<QList<QRectF>> faces(const QImage& image) = 0;
    // Gives back the model's memory; the next call loads it again.
    virtual void release() {}

    // What a detector without its model says.
    static QString unavailable() { return QStringLiteral("Face detection isn't available"); }
};

#pragma once

#include "platform/FaceDetector.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Faces with MediaPipe's BlazeFace "back" model (256 × 256, for faces far and near) on OpenCV's
// dnn module. The picture is cut into overlapping 256-pixel tiles at three scales (whole, a
// quarter, a sixteenth), so faces from a dozen pixels to the whole picture are found; two
// networks work the tiles on two threads. Whole-size tiles over drawn content alone (text,
// panels, a gradient) are skipped: on a desktop of windows most are. The model is read from
// `modelFile` on first use.
class BlazeFaceDetector : public FaceDetector {
public:
    struct Options {
        QList<qreal> scales{1, 0.25, 0.0625};
        float threshold = 0.6f;
        int threads = 2;
        // Runs the network on the fine tiles over drawn content too (to compare).
        bool everyTile = false;
    };

    explicit BlazeFaceDetector(QString modelFile);
    BlazeFaceDetector(QString modelFile, Options options);
    ~BlazeFaceDetector() override;
    Result<QList<QRectF>> faces(const QImage& image) override;
    void release() override;

    static constexpr int tile = 256;
    static constexpr int overlap = 64;

    // A box the network found (pixels) and how sure it is.
    struct Found {
        QRectF box;
        float score = 0;
    };
    // One box per face, best first: boxes that overlap much (the same face at two scales), or lie
    // mostly inside one another (an eye seen as a small face, hair as a second one), are one
    // face, whose box covers them all.
    static QList<QRectF> oneBoxPerFace(QList<Found> found);

private:
    struct Networks;
    Status load();

    QString modelFile_;
    Options options_;
    std::unique_ptr<Networks> networks_;
    std::optional<Failure> broken_;
};

#include "opencv/BlazeFaceDetector.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString model = QStringLiteral(KELVANE_FACE_MODEL);
const QString fixtures = QStringLiteral(KELVANE_FIXTURES "/faces/");

struct Photo {
    const char* file;
    QList<QPoint> faces;  // the centre of every face, in pixels (labelled by hand)
};

// Recall is what matters: a missed face is a privacy leak.
TEST(BlazeFaceDetector, FindsEveryFaceOfTwoGroupPhotos) {
    BlazeFaceDetector detector(model);
    const Photo photos[] = {
        {"three-on-a-sofa.jpg", {{238, 152}, {523, 185}, {829, 156}}},
        {"four-by-a-window.jpg", {{185, 343}, {413, 274}, {672, 250}, {847, 234}}},
    };
    int labelled = 0, found = 0;
    for (const Photo& photo : photos) {
        const QImage image(fixtures + photo.file);
        ASSERT_FALSE(image.isNull()) << photo.file;
        const auto boxes = detector.faces(image);
        ASSERT_TRUE(boxes) << boxes.failure().message.toStdString();
        for (const QPoint& face : photo.faces) {
            ++labelled;
            // Boxes have their origin at the bottom left.
            const QPointF unit(face.x() / qreal(image.width()),
                               1 - face.y() / qreal(image.height()));
            const bool covered = std::any_of(boxes->begin(), boxes->end(),
                                             [&](const QRectF& box) { return box.contains(unit); });
            found += covered;
            EXPECT_TRUE(covered) << photo.file << " misses the face at " << face.x() << ","
                                 << face.y();
        }
        // Every box is a face's size, not a speck or the whole photo.
        for (const QRectF& box : boxes.value()) {
            EXPECT_GT(box.width() * image.width(), 40) << photo.file;
            EXPECT_LT(box.width(), 0.5) << photo.file;
        }
    }
    EXPECT_EQ(found, labelled) << "recall " << found << " of " << labelled;
}

TEST(BlazeFaceDetector, NothingOnAPlainPicture) {
    BlazeFaceDetector detector(model);
    QImage plain(900, 600, QImage::Format_RGB32);
    plain.fill(QColor(240, 240, 240));
    const auto boxes = detector.faces(plain);
    ASSERT_TRUE(boxes);
    EXPECT_TRUE(boxes->isEmpty());
    EXPECT_TRUE(detector.faces(QImage())->isEmpty());
}

TEST(BlazeFaceDetector, AMissingOrDamagedModelIsUnavailable) {
    QTemporaryDir dir;
    QFile damaged(dir.filePath("damaged.onnx"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(5000, '\x5a'));
    damaged.close();
    QFile cut(dir.filePath("cut.onnx"));
    QFile whole(model);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    for (const QString& file : {QString(), dir.filePath("missing.onnx"), damaged.fileName(),
                                cut.fileName(), dir.path()}) {
        BlazeFaceDetector detector(file);
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const auto boxes = detector.faces(image);
        ASSERT_FALSE(boxes) << file.toStdString();
        EXPECT_EQ(boxes.failure().message, FaceDetector::unavailable());
    }
}

}  // namespace

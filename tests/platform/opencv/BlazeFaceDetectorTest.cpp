/*
 * Tests the face detector on labelled photos, on screens composed from them, on pictures without
 * faces and with model files it cannot use. The merging of boxes is checked by itself, without a
 * model. The other tests turn each labelled centre into a fraction of the picture, with y flipped,
 * because the detector's boxes are measured that way; a face counts as found when some box
 * contains that point. No faces is a successful empty list, while an unusable model is a failure.
 */
#include "platform/opencv/BlazeFaceDetector.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString model = QStringLiteral(KELVANE_FACE_MODEL);
// KELVANE_FIXTURES has to be a string literal, as the compiler joins it to the text after it.
const QString fixtures = QStringLiteral(KELVANE_FIXTURES "/faces/");

// The centres count from the top left, as QImage does, so y has to be flipped before it is
// compared with a box.
struct Photo {
    const char* file;
    QList<QPoint> faces;  // the centre of every face, in pixels (labelled by hand)
};

TEST(BlazeFaceDetector, OneBoxPerFace) {
    using Found = BlazeFaceDetector::Found;
    // The hair reaches 10 above the face, so the two unite to (0, -10, 100, 110). They share 1200
    // of the hair's 1800 square units but only about 11% of their joint area, so a test of overlap
    // against joint area would easily take them for two faces.
    const QRectF face(0, 0, 100, 100), hair(20, -10, 60, 30), eye(30, 30, 10, 10);
    const QRectF other(150, 0, 100, 100), larger(-5, -5, 110, 110);
    const struct {
        const char* what;
        QList<Found> found;
        QList<QRectF> faces;
    } cases[] = {
        // The hair, surer than the face itself, was a second face: "4 faces blurred" for 3.
        {"hair over a face", {{face, 0.9f}, {hair, 0.95f}}, {face.united(hair)}},
        {"an eye inside", {{face, 0.9f}, {eye, 0.7f}}, {face}},
        {"one face at two scales", {{face, 0.8f}, {larger, 0.9f}}, {larger}},
        {"two people", {{face, 0.9f}, {other, 0.8f}}, {face, other}},
    };
    // Lists compare in order, so the case of two people also expects the surer face first.
    for (const auto& c : cases)
        EXPECT_EQ(BlazeFaceDetector::oneBoxPerFace(c.found), c.faces) << c.what;
}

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
            // Widths are fractions of the photo: the first check turns them into pixels, the
            // second keeps them under half the photo.
            EXPECT_GT(box.width() * image.width(), 40) << photo.file;
            EXPECT_LT(box.width(), 0.5) << photo.file;
        }
    }
    EXPECT_EQ(found, labelled) << "recall " << found << " of " << labelled;
}

// A screen of small faces, as in a video call or a page of avatars: the seven faces of the photos
// at 20 to 96 pixels, each on a dark tile.
TEST(BlazeFaceDetector, SmallFacesOnAScreen) {
    const Photo photos[] = {
        {"three-on-a-sofa.jpg", {{238, 152}, {523, 185}, {829, 156}}},
        {"four-by-a-window.jpg", {{185, 343}, {413, 274}, {672, 250}, {847, 234}}},
    };
    QImage screen(2880, 1800, QImage::Format_RGB32);
    screen.fill(QColor(236, 236, 240));
    QPainter p(&screen);
    QList<QPointF> centres;
    QList<int> sizes;
    // Eight sizes of seven faces make 56 tiles: two full rows of 24 and eight in a third.
    for (int size : {20, 24, 28, 32, 40, 48, 64, 96}) {
        for (const Photo& photo : photos) {
            const QImage image(fixtures + photo.file);
            for (const QPoint& face : photo.faces) {
                // The faces are about 110 pixels in the photos; their tiles are 1.6 times that.
                const int side = size * 180 / 110, n = int(centres.size());
                // n is the count of tiles placed so far, so it has to be read before this one is
                // appended. Tile 30 goes to column 6 of row 1, at (736, 220). A 20 pixel face gets
                // a side of 20 * 180 / 110 = 32.
                const QRect tile(40 + (n % 24) * 116, 40 + (n / 24) * 180, side, side);
                p.fillRect(tile.adjusted(-4, -4, 4, 4), QColor(30, 30, 34));
                // The crop reaches 90 pixels to each side of the label, so the face's centre falls
                // on the middle of the tile whatever its size.
                p.drawImage(tile, image.copy(QRect(face - QPoint(90, 90), QSize(180, 180))));
                centres.append(QRectF(tile).center());
                sizes.append(size);
            }
        }
    }
    p.end();
    BlazeFaceDetector detector(model);
    const auto boxes = detector.faces(screen);
    ASSERT_TRUE(boxes);
    // Holds the sizes of the missed faces, not their places, so that the last check can tell
    // whether only the smallest were lost.
    QList<int> missed;
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const QPointF unit(centres[i].x() / 2880, 1 - centres[i].y() / 1800);
        if (std::none_of(boxes->begin(), boxes->end(),
                         [&](const QRectF& box) { return box.contains(unit); }))
            missed.append(sizes[i]);
    }
    // Measured: 54 of 56, missing only faces of 20 and 24 pixels (a coarser pyramid of scales
    // 0.75, 0.19, 0.05 found 49 and missed faces up to 48 pixels).
    EXPECT_LE(missed.size(), 2) << "found " << centres.size() - missed.size() << " of "
                                << centres.size();
    // Of the sizes drawn, only 20 and 24 lie below this limit; missing a larger face fails even
    // when the total is within bounds.
    for (int size : missed) EXPECT_LT(size, 28) << "missed a face of " << size << " pixels";
}

// Faces in a small photo among text, as in a chat or a page: the whole-size tiles over the text
// are skipped, never those over the photo, however it is shown.
TEST(BlazeFaceDetector, FacesInAPhotoAmongTextHoweverShown) {
    const Photo photo{"four-by-a-window.jpg", {{185, 343}, {413, 274}, {672, 250}, {847, 234}}};
    const QImage original(fixtures + photo.file);
    ASSERT_FALSE(original.isNull());
    const int width = 240;
    const QImage smooth = original.scaledToWidth(width, Qt::SmoothTransformation);
    QImage dim = smooth.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < dim.height(); ++y) {
        // Format_RGB32 keeps one QRgb per pixel, which this cast relies on. A third of each
        // channel plus 40 squeezes 0 to 255 into 40 to 125.
        auto* line = reinterpret_cast<QRgb*>(dim.scanLine(y));
        for (int x = 0; x < dim.width(); ++x)
            line[x] =
                qRgb(40 + qRed(line[x]) / 3, 40 + qGreen(line[x]) / 3, 40 + qBlue(line[x]) / 3);
    }
    // Every version is 240 pixels wide, so one scale serves to find the faces in all of them. The
    // second is shrunk to 120 and doubled without smoothing, which gives blocks of two by two
    // equal pixels.
    const struct {
        const char* how;
        QImage shown;
    } cases[] = {
        {"as it is", smooth},
        {"at twice its size, each pixel repeated",
         original.scaledToWidth(width / 2, Qt::SmoothTransformation)
             .scaledToWidth(width, Qt::FastTransformation)},
        {"in grey", smooth.convertToFormat(QImage::Format_Grayscale8)},
        {"dim, a third of the contrast", dim},
    };
    BlazeFaceDetector detector(model);
    for (const auto& c : cases) {
        QImage screen(1600, 1000, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter p(&screen);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(26);
        p.setFont(font);
        for (int y = 40; y < 1000; y += 36)
            p.drawText(20, y, QStringLiteral("Lunch at noon? The photo from Saturday is below."));
        const QPoint at(1000, 330);
        p.fillRect(QRect(at, c.shown.size()), Qt::white);
        p.drawImage(at, c.shown);
        p.end();
        const auto boxes = detector.faces(screen);
        ASSERT_TRUE(boxes);
        // The labels belong to the full-size photo: they are scaled by this first, then moved by
        // the photo's place on the screen.
        const qreal shrink = qreal(width) / original.width();
        for (const QPoint& face : photo.faces) {
            const QPointF centre = QPointF(at) + QPointF(face) * shrink;
            const QPointF unit(centre.x() / screen.width(), 1 - centre.y() / screen.height());
            EXPECT_TRUE(std::any_of(boxes->begin(), boxes->end(),
                                    [&](const QRectF& box) { return box.contains(unit); }))
                << c.how << ": missed the face at " << face.x() << ", " << face.y();
        }
        // The checks above would still pass with extra boxes over the text; the count rules those
        // out.
        EXPECT_EQ(boxes->size(), photo.faces.size()) << c.how;
    }
}

TEST(BlazeFaceDetector, NothingOnAPlainPicture) {
    BlazeFaceDetector detector(model);
    QImage plain(900, 600, QImage::Format_RGB32);
    plain.fill(QColor(240, 240, 240));
    const auto boxes = detector.faces(plain);
    ASSERT_TRUE(boxes);
    // Finding nothing is a success with an empty list, so the result itself has to hold before its
    // size is looked at.
    EXPECT_TRUE(boxes->isEmpty());
    // A null image is answered in the same way, not as a failure.
    EXPECT_TRUE(detector.faces(QImage())->isEmpty());
}

TEST(BlazeFaceDetector, AMissingOrDamagedModelIsUnavailable) {
    QTemporaryDir dir;
    QFile damaged(dir.filePath("damaged.onnx"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(5000, '\x5a'));
    // Closing writes out what QFile still buffers, so the detector reads the whole damaged file.
    damaged.close();
    QFile cut(dir.filePath("cut.onnx"));
    QFile whole(model);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    // The first half of the real model: it starts as a good file does and then breaks off.
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    for (const QString& file : {QString(), dir.filePath("missing.onnx"), damaged.fileName(),
                                cut.fileName(), dir.path()}) {
        // Construction reports nothing about a bad model; the failure is read from faces(), with
        // the same message for every kind of bad path, a folder included.
        BlazeFaceDetector detector(file);
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const auto boxes = detector.faces(image);
        ASSERT_FALSE(boxes) << file.toStdString();
        EXPECT_EQ(boxes.failure().message, FaceDetector::unavailable());
    }
}

}  // namespace

/*
 * Drives the editor view with key and mouse events over a drawn screen and checks two features: H
 * hides personal text, F blurs faces. A test builds its own Privacy, selects an area, presses a
 * key, waits until the view has no busy message, then inspects the document, flash message,
 * clipboard or rendered pixels. The results arrive after the key press, through the event loop, so
 * they can be checked only after that wait. Selections and drags are in points, while the drawn
 * rectangles are in pixels, two to a point.
 */
#include "EditorEvents.h"
#include "app/base/Settings.h"
#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"
#include "app/vision/VisionTools.h"
#include "core/annotation/Geometry.h"
#include "platform/opencv/BlazeFaceDetector.h"
#include "platform/tesseract/TesseractRecognizer.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// QStringLiteral takes only a literal, so the build must define the macro as a quoted string.
const QString faceModel = QStringLiteral(KELVANE_FACE_MODEL);

// A screen at scale 2 (900 × 500 points): a line with an e-mail address and a card number among
// ordinary words at the top, a group photo of three below.
struct Screen {
    QImage image{1800, 1000, QImage::Format_RGB32};
    QRect email, card, plainWords;  // pixels

    Screen() {
        image.fill(Qt::white);
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(32);
        p.setFont(font);
        p.setPen(QColor(20, 20, 20));
        const QFontMetrics metrics(font);
        qreal x = 40;
        // Draws one word on the baseline at pixel row 80 and returns the rectangle of its ink. The
        // bounding rectangle is relative to the text origin, so it is moved to the same place as
        // the drawing. Adding a space to the measured text keeps the next word apart.
        const auto write = [&](const QString& text) {
            const QRect ink = metrics.tightBoundingRect(text).translated(int(x), 80);
            p.drawText(QPointF(x, 80), text);
            x += metrics.horizontalAdvance(text + u' ');
            return ink;
        };
        write(QStringLiteral("Mail"));
        email = write(QStringLiteral("ann.lee@example.com"));
        write(QStringLiteral("card"));
        card = write(QStringLiteral("4111 1111 1111 1111"));
        plainWords = write(QStringLiteral("thanks"));
        // In points the photo covers (50, 150) to (562, 435), clear of the text line, so a test
        // can select either one alone.
        p.drawImage(QRect(100, 300, 1024, 570),
                    QImage(QStringLiteral(KELVANE_FIXTURES "/faces/three-on-a-sofa.jpg")));
    }
};

// Member order matters: the screen must be drawn before the view is built from its image, and the
// session outlives the view because members are destroyed in reverse order.
struct Privacy {
    int closed = 0;
    CaptureSession session{[this] { ++closed; }};
    Screen screen;
    OverlayView view;
    VisionTools vision;

    explicit Privacy(const QString& model = faceModel)
        : view(QSizeF(900, 500), screen.image, {}),
          vision(std::make_unique<TesseractRecognizer>(),
                 std::make_unique<BlazeFaceDetector>(model)) {
        attach(view, session);
        // The preference is shared by the whole process and tests leave it on. Without this reset,
        // H in the next test would turn hiding off instead of on.
        Settings::set(Settings::HidePersonalInfo, false);
    }
    void key(Qt::Key key) { QTest::keyClick(&view, key); }
    // Runs the event loop until the busy message is gone, for at most 30 seconds. It returns false
    // on a timeout, so callers assert on it before looking at results.
    bool settled() {
        return QTest::qWaitFor([&] { return !view.busyMessage(); }, 30000);
    }
    // The move is built by hand so that it reports the left button as held. Press and release are
    // rounded to whole points.
    void drag(QPointF from, QPointF to) {
        QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
        QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to.toPoint());
    }
};

// The pixels of a rectangle of points in a rendered result of the selection.
QImage cut(const QImage& result, const QRectF& selection, const QRect& pixels) {
    // The result starts at the selection's corner, so screen pixels are shifted back by it: a
    // selection at (10, 10) moves a rectangle by (-20, -20). Parts outside the result would be
    // copied as black and fail the checks for missing ink.
    return result.copy(pixels.translated(-(selection.topLeft() * 2).toPoint()));
}

TEST(HidePersonalInfo, HidesWhatIsPersonalAndNothingElse) {
    Privacy e;
    // Covers pixel rows 20 to 100, the whole text line and nothing of the photo.
    e.view.document().selectArea(QRectF(10, 10, 880, 40));
    e.key(Qt::Key_H);
    EXPECT_EQ(e.view.busyMessage(), "Hiding personal info…");
    ASSERT_TRUE(e.settled());
    EXPECT_EQ(e.view.flashMessage(), "Personal info hidden");
    EXPECT_TRUE(Settings::boolean(Settings::HidePersonalInfo));
    EXPECT_EQ(e.view.document().redactions().size(), 2);
    EXPECT_TRUE(e.view.document().annotations().isEmpty());  // not the user's marks

    // The rendered result (what copy, save and print take) holds none of the hidden ink.
    const QRectF selection = *e.view.document().selection();
    const auto result = e.view.renderResult(true);
    ASSERT_TRUE(result);
    const auto darkest = [](const QImage& image) {
        int low = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) low = std::min(low, qGray(image.pixel(x, y)));
        return low;
    };
    for (const QRect& hidden : {e.screen.email, e.screen.card}) {
        // Proves that the rectangle does hold dark ink on the screen; otherwise the next check
        // would pass on an empty spot.
        EXPECT_LT(darkest(e.screen.image.copy(hidden)), 60);
        EXPECT_GT(darkest(cut(*result, selection, hidden)), 110) << "ink left in a hidden area";
    }
    // The rest of the line is untouched, pixel for pixel.
    EXPECT_EQ(cut(*result, selection, e.screen.plainWords),
              e.screen.image.copy(e.screen.plainWords).convertToFormat(result->format()));
}

TEST(HidePersonalInfo, ThePreferenceHidesEveryNewSelection) {
    Privacy e;
    e.view.document().selectArea(QRectF(10, 10, 880, 40));
    e.key(Qt::Key_H);
    ASSERT_TRUE(e.settled());
    ASSERT_FALSE(e.view.document().redactions().isEmpty());

    // A new selection starts without redactions and is hidden again by itself.
    QTest::mouseClick(&e.view, Qt::RightButton, {}, QPoint(450, 300));
    EXPECT_TRUE(e.view.document().redactions().isEmpty());
    e.drag({12, 12}, {880, 48});
    EXPECT_EQ(e.view.busyMessage(), "Hiding personal info…");
    ASSERT_TRUE(e.settled());
    EXPECT_EQ(e.view.document().redactions().size(), 2);

    // H again shows everything and turns the preference off.
    e.key(Qt::Key_H);
    // No wait here: switching off takes the redactions away within the key press.
    EXPECT_TRUE(e.view.document().redactions().isEmpty());
    EXPECT_FALSE(e.view.document().hidingPersonal());
    EXPECT_FALSE(Settings::boolean(Settings::HidePersonalInfo));
}

TEST(HidePersonalInfo, CopyWaitsForTheHiding) {
    Privacy e;
    e.view.document().selectArea(QRectF(10, 10, 880, 40));
    // An image left by an earlier test must not pass for this copy.
    QApplication::clipboard()->clear();
    e.key(Qt::Key_H);
    e.key(Qt::Key_Return);  // at once, before anything is found
    EXPECT_EQ(e.closed, 0);
    // No second Return is sent: the copy asked for above completes by itself once the hiding is
    // done, and closes the session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.closed == 1; }, 30000));
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    const QImage email = cut(copied, QRectF(10, 10, 880, 40), e.screen.email);
    int darkest = 255;
    for (int y = 0; y < email.height(); ++y)
        for (int x = 0; x < email.width(); ++x)
            darkest = std::min(darkest, qGray(email.pixel(x, y)));
    EXPECT_GT(darkest, 110) << "the copy holds the hidden address";
}

TEST(HidePersonalInfo, AResultForAnAreaLeftIsDroppedAndTheNewAreaHidden) {
    Privacy e;
    e.view.document().selectArea(QRectF(10, 10, 880, 40));
    e.key(Qt::Key_H);
    e.view.document().selectArea(QRectF(10, 10, 880, 45));  // moved on while it was found
    ASSERT_TRUE(e.settled());
    // Two, not four: the result for the first area is not added to that of the second.
    EXPECT_EQ(e.view.document().redactions().size(), 2);
    e.key(Qt::Key_H);  // off: a result that comes after is dropped
    e.view.document().selectArea(QRectF(10, 10, 880, 40));
    e.key(Qt::Key_H);
    e.key(Qt::Key_H);
    ASSERT_TRUE(e.settled());
    EXPECT_TRUE(e.view.document().redactions().isEmpty());
}

// An area chosen or made larger while hiding runs (or just after it ran) is hidden too, and a
// copy asked for at once waits for it.
TEST(HidePersonalInfo, EveryNewOrLargerAreaIsHiddenBeforeItIsCopied) {
    // The gesture that changes the area, and the selection it must end with.
    struct Case {
        const char* what;
        std::function<void(Privacy&)> change;
        QRectF area;
    };
    const std::vector<Case> cases{
        {"dragged out while the first area is read",
         [](Privacy& e) {
             e.drag({12, 12}, {880, 48});
         },
         QRectF(12, 12, 868, 36)},
        {"enlarged after the first area was read",
         [](Privacy& e) {
             // A failed ASSERT leaves only this lambda, not the test. The drag is then skipped,
             // and the check of the selection after the call stops the test.
             ASSERT_TRUE(e.settled());
             e.drag({450, 100}, {450, 10});  // the top handle up over the text
         },
         QRectF(10, 10, 880, 190)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Privacy e;
        QApplication::clipboard()->clear();
        // Rows 100 to 200 in points, so the first search meets neither the address nor the card
        // number.
        e.view.document().selectArea(QRectF(10, 100, 880, 100));  // below the text
        e.key(Qt::Key_H);
        c.change(e);
        ASSERT_EQ(e.view.document().selection(), c.area);
        // Pressed without waiting for the new area, which now holds the text.
        e.key(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.closed == 1; }, 30000));
        const QImage copied = QApplication::clipboard()->image();
        ASSERT_FALSE(copied.isNull());
        for (const QRect& hidden : {e.screen.email, e.screen.card}) {
            const QImage part = cut(copied, c.area, hidden);
            int darkest = 255;
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    darkest = std::min(darkest, qGray(part.pixel(x, y)));
            EXPECT_GT(darkest, 110) << "the copy holds what was to be hidden";
        }
    }
}

TEST(BlurFaces, OneUndoStepOfMarks) {
    Privacy e;
    // Takes in the whole photo with a margin around it.
    e.view.document().selectArea(QRectF(40, 140, 600, 310));
    e.key(Qt::Key_F);
    EXPECT_EQ(e.view.busyMessage(), "Finding faces…");
    ASSERT_TRUE(e.settled());
    const auto& marks = e.view.document().annotations();
    ASSERT_GE(marks.size(), 3);
    for (const Annotation& mark : marks) {
        const auto* blur = std::get_if<Annotation::Pixelate>(&mark.kind);
        ASSERT_TRUE(blur);
        EXPECT_TRUE(blur->oval);
    }
    EXPECT_EQ(e.view.flashMessage(), QStringLiteral("%1 faces blurred").arg(marks.size()));
    // However many faces were found, they go in as one step, so a single undo removes them all.
    EXPECT_EQ(e.view.document().undoCount(), 1);
    e.view.document().undo();
    EXPECT_TRUE(e.view.document().annotations().isEmpty());

    // Where there is no face: a message, and nothing to undo.
    e.view.document().selectArea(QRectF(600, 60, 280, 60));
    e.key(Qt::Key_F);
    ASSERT_TRUE(e.settled());
    EXPECT_EQ(e.view.flashMessage(), "No faces found");
    EXPECT_EQ(e.view.document().undoCount(), 0);
}

TEST(BlurFaces, WithoutTheModelSaysSoAndHidingStillHidesText) {
    // The path leads to no model, so face detection can't start; text recognition doesn't depend
    // on it.
    Privacy e(QStringLiteral("/nonexistent/face-model.onnx"));
    e.view.document().selectArea(QRectF(10, 10, 880, 40));
    e.key(Qt::Key_F);
    ASSERT_TRUE(e.settled());
    EXPECT_EQ(e.view.flashMessage(), "Face detection isn't available");
    e.key(Qt::Key_H);
    ASSERT_TRUE(e.settled());
    EXPECT_EQ(e.view.document().redactions().size(), 2);
}

}  // namespace

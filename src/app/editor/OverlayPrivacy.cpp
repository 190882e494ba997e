// Hiding personal information (pixelated areas under the marks, kept apart from them) and
// blurring faces (ordinary marks). Both read the selection without marks in the background.
#include "app/base/Settings.h"
#include "app/editor/OverlayView.h"
#include "app/vision/VisionTools.h"
#include "core/annotation/Geometry.h"
#include "platform/FaceDetector.h"

namespace {

Annotation pixelate(const QRectF& area, bool oval, const QColor& color, qreal width) {
    Annotation mark;
    mark.kind = Annotation::Pixelate{area, oval};
    mark.color = color;
    mark.width = width;
    return mark;
}

// A face's box grown by 12 % of its size on every side, so hair and chin go too.
QRectF aroundFace(const QRectF& face, const QRectF& area) {
    const QRectF r = Geometry::fromNormalized(face, area);
    const qreal dx = 0.12 * r.width(), dy = 0.12 * r.height();
    return r.adjusted(-dx, -dy, dx, dy);
}

}  // namespace

void OverlayView::toggleHidePersonal() {
    if (document_.hidingPersonal()) {
        document_.showPersonal();
        Settings::set(Settings::HidePersonalInfo, false);
        return;
    }
    Settings::set(Settings::HidePersonalInfo, true);
    findPersonalInfo();
}

void OverlayView::findPersonalInfo() {
    if (!document_.selection()) return;
    if (busy_) {
        hideWhenIdle_ = true;
        return;
    }
    const auto image = renderResult(false);
    if (!image) return;
    const QRectF area = *document_.selection();
    document_.startHiding();
    busy_ = QStringLiteral("Hiding personal info…");
    update();
    VisionTools* vision = VisionTools::shared();
    if (!vision) return finishHiding(area, {}, {});
    // Text first, then faces, on the one worker; a failure of either counts as nothing found.
    vision->personalInfo(*image, Settings::stringList(Settings::Keywords), this,
                         [this, vision, area, image = *image](const VisionTools::Boxes& texts) {
                             vision->faces(
                                 image, this, [this, area, texts](const VisionTools::Boxes& faces) {
                                     finishHiding(area, texts ? texts.value() : QList<QRectF>(),
                                                  faces ? faces.value() : QList<QRectF>());
                                 });
                         });
}

void OverlayView::finishHiding(const QRectF& area, const QList<QRectF>& texts,
                               const QList<QRectF>& faces) {
    // Hiding was turned off, or the area changed, while this was found: it belongs to no area.
    // A changed area is hidden again while hiding is on.
    if (!document_.hidingPersonal() && !Settings::boolean(Settings::HidePersonalInfo))
        return busyDone();
    if (document_.selection() != area) {
        hideWhenIdle_ = true;
        return busyDone();
    }
    QList<Annotation> marks;
    for (const QRectF& text : texts) {
        marks.append(pixelate(Geometry::fromNormalized(text, area).adjusted(-2, -2, 2, 2), false,
                              Qt::black, 3));
    }
    for (const QRectF& face : faces)
        marks.append(pixelate(aroundFace(face, area), true, Qt::black, 3));
    document_.hidePersonal(marks);
    showFlash(marks.isEmpty() ? QStringLiteral("Nothing personal found")
                              : QStringLiteral("Personal info hidden"));
    busyDone();
}

void OverlayView::blurFaces() {
    if (!document_.selection() || busy_) return;
    const auto image = renderResult(false);
    if (!image) return;
    const QRectF area = *document_.selection();
    busy_ = QStringLiteral("Finding faces…");
    update();
    const auto apply = [this, area](const VisionTools::Boxes& faces) {
        QList<Annotation> marks;
        for (const QRectF& face : faces ? faces.value() : QList<QRectF>()) {
            marks.append(
                pixelate(aroundFace(face, area), true, document_.color(), document_.lineWidth()));
        }
        // Only a missing model is worth saying; any other failure is nothing found.
        if (!faces && faces.failure().message == FaceDetector::unavailable()) {
            showFlash(FaceDetector::unavailable());
        } else if (marks.isEmpty()) {
            showFlash(QStringLiteral("No faces found"));
        } else {
            document_.addMarks(marks);
            showFlash(marks.size() == 1 ? QStringLiteral("1 face blurred")
                                        : QStringLiteral("%1 faces blurred").arg(marks.size()));
        }
        busyDone();
    };
    if (VisionTools* vision = VisionTools::shared()) {
        vision->faces(*image, this, apply);
    } else {
        apply(Failure{FaceDetector::unavailable()});
    }
}

/*
 * Shows pictures in windows of their own, where they can be zoomed and moved. ImageViewer::show()
 * brings forward the window whose key_ matches or adds a new one to the shared list, and
 * closeEvent() gives it up again. Inside a window, PictureView turns wheel, pinch, mouse and key
 * events into calls on its ViewerZoom and asks for a repaint; paintEvent() then draws the picture
 * where the zoom's rectangle lies.
 */
#include "app/viewer/ImageViewer.h"

#include "app/base/QtOwnership.h"
#include "app/base/Windows.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <memory>

namespace {

// The label is 18 high and starts 24 above the window's bottom, which leaves 6 free above and
// below it.
constexpr int helpRoom = 30;

OwnedWindows<ImageViewer>& openViewers() {
    static OwnedWindows<ImageViewer> viewers;
    return viewers;
}

qreal screenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2;
}

}  // namespace

// Pixels divided by the scale give points: 2000 × 1000 at scale 2 is a document of 1000 × 500.
// zoom_ is built from image_, so image_ has to stay declared before it.
PictureView::PictureView(QImage image, qreal scale, QWidget* parent)
    : QWidget(parent),
      image_(std::move(image)),
      zoom_(QSizeF(image_.size()) / scale, QSizeF(size())) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window).darker(104));
    // From 4 on, pixels keep hard edges so that single ones can be told apart.
    p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_.magnification() < 4);
    p.drawImage(zoom_.pictureRect(), image_);
}

void PictureView::resizeEvent(QResizeEvent*) {
    zoom_.setViewport(QSizeF(size()));
}

void PictureView::wheelEvent(QWheelEvent* event) {
    // A device that reports pixel distances pans, one that reports just angles zooms; with Ctrl
    // held both zoom.
    const bool precise = !event->pixelDelta().isNull();
    if (precise && !(event->modifiers() & Qt::ControlModifier)) {
        zoom_.drag(QPointF(event->pixelDelta()));  // a touchpad scrolls the picture
    } else {
        zoom_.wheel(event->angleDelta().y(), event->position());
    }
    update();
}

bool PictureView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoom_.zoomBy(1 + gesture->value(), gesture->position());
            update();
            return true;
        }
    }
    // QWidget::event() hands out paint, mouse and key events, so whatever isn't a pinch has to
    // reach it.
    return QWidget::event(event);
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    zoom_.drag(event->position() - *dragFrom_);
    // Each move counts from the last one: going from 100 to 110 to 125 drags by 10, then by 15.
    dragFrom_ = event->position();
    update();
}

void PictureView::mouseReleaseEvent(QMouseEvent*) {
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
}

// Qt sends this in place of the second press, so dragFrom_ stays empty and no drag begins.
void PictureView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    zoom_.toggleActualSize(event->position());
    update();
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (event->modifiers() & Qt::ControlModifier && event->key() == Qt::Key_C) {
        if (image_.isNull()) return;
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setImage(image_);
        return;
    }
    // The typed text finds the sign wherever the keyboard layout puts it; "=" and "_" share a key
    // with "+" and "-" on many layouts, so Shift doesn't matter there.
    if (typed == u"+" || typed == u"=" || event->key() == Qt::Key_Plus) {
        zoom_.zoomBy(1.25);
    } else if (typed == u"-" || typed == u"_" || event->key() == Qt::Key_Minus) {
        // The inverse of 1.25, so one step in and one step out cancel, unless a limit cut one
        // short.
        zoom_.zoomBy(0.8);
    } else if (event->key() == Qt::Key_0) {
        zoom_.fit();
    } else if (event->key() == Qt::Key_1) {
        zoom_.zoomTo(1);
    } else if (event->key() == Qt::Key_Escape) {
        window()->close();
        return;
    } else {
        return QWidget::keyPressEvent(event);
    }
    update();
}

ImageViewer::ImageViewer(const QImage& image, const QString& title) : key_(image.cacheKey()) {
    Windows::closeWithKeys(this);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    const QSize content(qRound(area.width() * 0.84), qRound(area.height() * 0.86));
    setWindowTitle(title);
    setMinimumSize(360, 280);
    // The window is still hidden, so Qt holds the resize event back until it is shown;
    // resizeEvent() uses both children, which don't exist yet.
    resize(content);
    picture_ = new PictureView(image, screenScale(), this);
    // help() reads the picture's size through picture_, so the view has to be made first.
    help_ = new QLabel(help(), this);
    QFont font = help_->font();
    font.setPixelSize(12);
    help_->setFont(font);
    help_->setAlignment(Qt::AlignCenter);
    help_->setForegroundRole(QPalette::PlaceholderText);
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

ImageViewer::~ImageViewer() = default;

QString ImageViewer::help() const {
    const QSize size = picture_->image().size();
    return QStringLiteral(
               "Scroll or pinch to zoom · drag to move · double-click for actual size "
               "or fit · Ctrl+C copies · %1 × %2")
        .arg(size.width())
        .arg(size.height());
}

void ImageViewer::resizeEvent(QResizeEvent*) {
    picture_->setGeometry(0, 0, width(), std::max(height() - helpRoom, 1));
    help_->setGeometry(0, height() - 24, width(), 18);
}

ImageViewer* ImageViewer::show(const QImage& image, const QString& title) {
    for (ImageViewer* viewer : openViewers().all()) {
        // Copies that share their data have the same key; the same file loaded twice has two and
        // gets two windows. A viewer found here keeps its old title.
        if (viewer->key_ != image.cacheKey()) continue;
        viewer->raise();
        viewer->activateWindow();
        return viewer;
    }
    ImageViewer* viewer =
        openViewers().add(std::unique_ptr<ImageViewer>(new ImageViewer(image, title)));
    // Qualified because the static show() hides QWidget's; close() below needs the same.
    viewer->QWidget::show();
    viewer->raise();
    viewer->activateWindow();
    viewer->picture_->setFocus();
    return viewer;
}

void ImageViewer::close(const QImage& image) {
    for (ImageViewer* viewer : openViewers().all()) {
        if (viewer->key_ == image.cacheKey()) {
            viewer->QWidget::close();
            return;
        }
    }
}

std::vector<ImageViewer*> ImageViewer::viewers() {
    return openViewers().all();
}

void ImageViewer::closeAll() {
    openViewers().clear();
}

void ImageViewer::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Last, because the list owns this viewer: nothing here may use it afterwards.
    openViewers().letGo(this);
}

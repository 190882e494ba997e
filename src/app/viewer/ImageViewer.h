#pragma once

#include "app/viewer/ViewerZoom.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

// The zooming picture inside an image viewer: wheel, pinch and keys zoom, dragging moves,
// double-click switches between actual size and fit, Ctrl+C copies.
class PictureView : public QWidget {
    Q_OBJECT
public:
    PictureView(QImage image, qreal scale, QWidget* parent);
    const ViewerZoom& zoom() const { return zoom_; }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;  // the pinch gesture
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage image_;
    ViewerZoom zoom_;
    std::optional<QPointF> dragFrom_;
};

// A window showing one picture big, opened fitted. One viewer per picture: showing a picture
// that has one brings that window forward. The open viewers are owned by one list.
class ImageViewer : public QWidget {
    Q_OBJECT
public:
    static ImageViewer* show(const QImage& image, const QString& title);
    // Closes the viewer of this very picture, if any.
    static void close(const QImage& image);
    static std::vector<ImageViewer*> viewers();
    // Closes every viewer at once (not from a viewer's own handler).
    static void closeAll();

    ~ImageViewer() override;
    PictureView& picture() { return *picture_; }
    QString help() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageViewer(const QImage& image, const QString& title);

    qint64 key_ = 0;                  // which picture: copies of one picture share it
    PictureView* picture_ = nullptr;  // a child
    QLabel* help_ = nullptr;          // a child
};

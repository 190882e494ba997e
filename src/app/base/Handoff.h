#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

// What the editor hands a feature besides the finished picture: where the feature may pass a
// picture on to. Those are other features, which a feature never reaches by itself.
struct Handoff {
    // Opens the picture big in the image viewer, with a window title.
    std::function<void(const QImage& image, const QString& title)> zoom;
    // Closes the viewer of this very picture, if one is open.
    std::function<void(const QImage& image)> closeZoom;
    // Pins the picture, its pixels ÷ `scale` in points, centred on the main screen.
    std::function<void(const QImage& image, qreal scale)> pin;
    // Pins the picture at `frame`, in points of the desktop.
    std::function<void(const QImage& image, const QRectF& frame)> pinAt;
    // Opens a chat about the picture ("Ask AI").
    std::function<void(const QImage& image)> askAI;
    // Uploads the picture for a private link and copies the link; for sharing it through the
    // desktop's share menu; or for a search of similar images.
    std::function<void(const QImage&image, qreal scale)> upload, share, searchSimilar;
    // Opens an AI edit or an AI video of the picture.
    std::function<void(const QImage&image, qreal scale)> aiEdit, aiVideo;
    // The same for a video file; `still` stands for it in the list of recent uploads.
    std::function<void(const QString& path, const QImage& still)> uploadVideo;
    // Opens the settings window.
    std::function<void()> settings;
    // Opens the settings window for the missing relay key, saying `why`; `keySaved` runs once a
    // key is stored, and never when the window closes without one.
    std::function<void(const QString& why, std::function<void()> keySaved)> addKey;

    // The application's own: the image viewer, pins, Ask AI, uploads and the settings window.
    static Handoff standard();
};

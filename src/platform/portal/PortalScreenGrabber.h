#pragma once

#include "platform/ScreenGrabber.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

// The screens of a Wayland desktop through its screenshot portal
// (org.freedesktop.portal.Screenshot, not interactive): one picture of the whole desktop per
// capture, cut into Qt's screens by their place and scale. The portal writes the picture to a
// file; it is read only from the folders portals write to, only as a PNG of the desktop's size,
// and removed once read.
class PortalScreenGrabber : public ScreenGrabber {
public:
    explicit PortalScreenGrabber(int timeoutMs = 10'000);

    Result<QImage> grab(QScreen* screen) override;
    QString accessAdvice() const override;

    // A screen's pixels in a picture of the whole desktop, whose top-left corner is `desktop`'s
    // (points); the picture has `scale` pixels per point.
    static QRect pixelsOf(const QRect& screen, const QRect& desktop, qreal scale);
    // The picture the portal wrote at `file`, if it is a regular file in one of `folders`, a PNG
    // of `size` pixels. The file is removed once read.
    static Result<QImage> readAnswer(const QString& file, const QStringList& folders,
                                     const QSize& size);
    // Where portals write their pictures: the Pictures folder, the home folder, the temporary
    // folder and the runtime folder.
    static QStringList answerFolders();

private:
    Result<QImage> desktop();

    int timeoutMs_;
    QObject forgetting_;  // the context of the timer that forgets the shot
    // The desktop of the capture under way: every screen of one capture comes from one picture.
    std::optional<QImage> shot_;
};

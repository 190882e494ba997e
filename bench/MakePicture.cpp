// Writes the picture the `--edit` benchmark opens: a 4000 × 3000 JPEG (quality 92) of a real
// wallpaper when one is given, else of the bench's made-up desktop.
//   kelvane-make-picture OUT.jpg [SOURCE]
#include "Scene.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.jpg [SOURCE]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage source = argc > 2 ? QImage(QString::fromLocal8Bit(argv[2])) : QImage();
    if (source.isNull()) source = desktopScreenshot();
    const QImage picture =
        source.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture.save(QString::fromLocal8Bit(argv[1]), "JPEG", 92) ? 0 : 1;
}

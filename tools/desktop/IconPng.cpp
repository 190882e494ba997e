// Renders the application icon's SVG into the PNG sizes of the hicolor icon theme.
//   kelvane-icon-png ICON.svg OUT-FOLDER SIZE...   writes OUT-FOLDER/SIZE/<name of ICON>.png
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: kelvane-icon-png ICON.svg OUT-FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kelvane-icon-png: cannot read %s\n", argv[1]);
        return 1;
    }
    // Only the last suffix is dropped, so a.b.svg becomes a.b.png.
    const QString name = QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
    for (int i = 3; i < argc; ++i) {
        // Text that is not a number converts to 0 and is turned away by the range check below;
        // sizes written before a bad one stay on disk.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "kelvane-icon-png: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before the SVG is blended over it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // The painter must let go of the image before it is saved.
        painter.end();
        const QDir folder(QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') + QString::number(size));
        // mkpath also succeeds when the folder exists, so a second run overwrites the earlier
        // PNGs.
        if (!QDir().mkpath(folder.path()) || !image.save(folder.filePath(name), "PNG")) {
            std::fprintf(stderr, "kelvane-icon-png: cannot write %s\n", qPrintable(folder.filePath(name)));
            return 1;
        }
    }
    return 0;
}

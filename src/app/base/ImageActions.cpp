#include "app/base/ImageActions.h"

#include "app/base/Desktop.h"
#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "core/images/Images.h"
#include "core/images/PngEncoder.h"
#include "core/saving/SaveName.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace ImageActions {

namespace {

constexpr qreal metresPerInch = 0.0254;

QImage withDensity(QImage image, qreal scale) {
    const int perMetre = int(std::lround(72 * scale / metresPerInch));
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    return image;
}

std::optional<QByteArray> encodeFor(const QString& path, const QImage& image, qreal scale) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) {
        auto jpeg = Images::jpeg(withDensity(image, scale));
        if (!jpeg) return std::nullopt;
        return std::move(jpeg).value();
    }
    PngEncoder::Options options;
    options.pixelsPerInch = 72 * scale;
    return PngEncoder::encode(image, options);
}

}  // namespace

namespace {

// A picture on the clipboard as its PNG alone: programs ask for PNG, and the few that ask for
// another picture format (or Qt's own image) get the PNG decoded on request. Holding the pixels
// instead would keep a screen's worth of memory until another program takes the clipboard.
class PngMimeData : public QMimeData {
public:
    PngMimeData(QByteArray png, qreal scale) : scale_(scale) {
        setData(QStringLiteral("image/png"), png);
    }
    bool hasFormat(const QString& type) const override {
        return type == qtImage() || QMimeData::hasFormat(type);
    }
    QStringList formats() const override { return QMimeData::formats() << qtImage(); }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override {
        if (type != qtImage()) return QMimeData::retrieveData(type, wanted);
        auto image = Images::decode(data(QStringLiteral("image/png")));
        if (!image) return {};
        image->setDevicePixelRatio(scale_);
        return *image;
    }

private:
    static QString qtImage() { return QStringLiteral("application/x-qt-image"); }
    qreal scale_;
};

// A compositor may drop a selection set just as the window that set it goes away (GNOME's does
// now and then when the editor closes on Return), and the clipboard is then empty. For a few
// seconds after a copy, an empty clipboard gets the picture again as soon as a window of ours
// has the keyboard (the desktop takes a selection only from the focused program). A clipboard
// that another program has filled meanwhile is left alone.
class CopyKeeper : public QObject {
public:
    static CopyKeeper& shared() {
        static auto* keeper = new CopyKeeper(qApp);
        return *keeper;
    }

    void keep(const QByteArray& png, qreal scale) {
        png_ = png;  // shared with the clipboard's copy, no second buffer
        scale_ = scale;
        offers_ = 0;
        since_.start();
    }

private:
    static constexpr qint64 keptMs = 5000;
    static constexpr int maximumOffers = 3;

    explicit CopyKeeper(QObject* parent) : QObject(parent) {
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CopyKeeper::check);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &CopyKeeper::check);
    }

    void check() {
        if (png_.isEmpty()) return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->ownsClipboard()) return;
        const QMimeData* now = clipboard->mimeData();
        if (since_.elapsed() > keptMs || offers_ >= maximumOffers ||
            (now && !now->formats().isEmpty())) {
            png_.clear();
            return;
        }
        if (!QGuiApplication::focusWindow()) return;
        ++offers_;
        clipboard->setMimeData(new PngMimeData(png_, scale_));
    }

    QByteArray png_;
    qreal scale_ = 1;
    int offers_ = 0;
    QElapsedTimer since_;
};

}  // namespace

Status copy(QImage image, qreal scale) {
    auto png = Images::png(std::move(image));
    if (!png) return Failure{QStringLiteral("The picture could not be copied.")};
    QClipboard* clipboard = QGuiApplication::clipboard();
    CopyKeeper::shared().keep({}, scale);
    clipboard->clear();
    clipboard->setMimeData(new PngMimeData(png.value(), scale));
    CopyKeeper::shared().keep(png.value(), scale);
    return succeeded();
}

void copyAndSay(const QImage& image, qreal scale) {
    const Status copied = copy(image, scale);
    HUD::show(copied ? QStringLiteral("Copied to clipboard") : copied.failure().message);
}

QString copyInstead(const QImage& image, qreal scale) {
    if (copy(image, scale)) return QStringLiteral(" The screenshot was copied instead.");
    // Without a PNG of our own, Qt's encoder serves the picture when it is pasted.
    if (image.isNull()) return QStringLiteral(" The screenshot could not be copied either.");
    QGuiApplication::clipboard()->setImage(image);
    return QStringLiteral(" The screenshot was copied instead.");
}

QString proposedName(const QDateTime& now) {
    return QStringLiteral("Kelvane %1.png")
        .arg(now.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")));
}

QString saveFolder() {
    // A dialog asked for a folder that does not exist opens in the working folder instead.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::PicturesLocation))
        if (QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

Status writeFile(const QImage& image, qreal scale, const QString& path) {
    if (image.isNull()) return Failure{QStringLiteral("there is no picture to save")};
    const auto bytes = encodeFor(path, image, scale);
    if (!bytes)
        return Failure{QStringLiteral("the picture could not be encoded (not enough memory?)")};
    // Written beside the target and renamed over it, so a failed write leaves nothing half done.
    // Unbuffered and written until every byte is out: a disk that fills up first takes part of
    // a write quietly, and only the next write says why (a failed commit of buffered bytes only
    // says "Unknown error").
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{file.errorString()};
    for (qsizetype done = 0; done < bytes->size();) {
        const qint64 written = file.write(bytes->constData() + done, bytes->size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return Failure{reason};
        }
        done += written;
    }
    if (!file.commit()) return Failure{file.errorString()};
    return succeeded();
}

Result<QString> writeShot(const QImage& image, const QString& path) {
    const Status written = writeFile(image, image.devicePixelRatio(), path);
    if (!written)
        return Failure{QStringLiteral("cannot write %1: %2").arg(path, written.failure().message)};
    return path;
}

void save(const QImage& image, qreal scale) {
    const QString proposed =
        QDir(saveFolder()).filePath(proposedName(QDateTime::currentDateTime()));
    const QString path = QFileDialog::getSaveFileName(
        nullptr, QStringLiteral("Save Screenshot"), proposed,
        QStringLiteral("PNG image (*.png);;JPEG image (*.jpg *.jpeg)"));
    if (!path.isEmpty()) saveTo(image, scale, path);
}

void saveAsSettingsSay(const QImage& image, qreal scale) {
    if (Settings::string(Settings::SaveMode) == u"folder") return saveToFolder(image, scale);
    save(image, scale);
}

QString folderForSaving() {
    const QString chosen = Settings::string(Settings::SaveFolder);
    return chosen.isEmpty() ? saveFolder() : chosen;
}

void saveToFolder(const QImage& image, qreal scale, const QString& said) {
    const QString folder = folderForSaving();
    const QString extension = Settings::string(Settings::SaveFormat) == u"jpeg"
                                  ? QStringLiteral("jpg")
                                  : QStringLiteral("png");
    QDir().mkpath(folder);  // a folder chosen once and removed since; writing says if this fails
    const auto path = SaveName::freePath(
        folder, Settings::string(Settings::SaveNamePattern), extension,
        QDateTime::currentDateTime(), [](const QString& name) {
            const QFileInfo file(name);
            return file.exists() || file.isSymLink();  // a dangling link is taken too
        });
    if (path) return saveTo(image, scale, path.value(), said);
    QString reason = path.failure().message;
    if (reason.endsWith(u'.')) reason.chop(1);
    HUD::show(QStringLiteral("Couldn't save: %1.").arg(reason) + copyInstead(image, scale));
}

QString homeShortened(const QString& path) {
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == u"/") return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

void saveTo(const QImage& image, qreal scale, const QString& path, const QString& said) {
    const Status written = writeFile(image, scale, path);
    if (written) {
        HUD::show(said + homeShortened(path), [path] { Desktop::reveal(path); });
        return;
    }
    // The picture is not lost with the file.
    HUD::show(QStringLiteral("Couldn't save: %1.").arg(written.failure().message) +
              copyInstead(image, scale));
}

Status printTo(QPrinter& printer, const QImage& image, qreal scale) {
    const Failure couldNot{QStringLiteral("Couldn't print.")};
    if (image.isNull()) return couldNot;
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer)) return couldNot;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSizeF points = QSizeF(image.size()) / (scale > 0 ? scale : 1);
    const QSizeF fitted = points.scaled(page.size(), Qt::KeepAspectRatio);
    const QRectF target(
        QPointF((page.width() - fitted.width()) / 2, (page.height() - fitted.height()) / 2),
        fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    if (!painter.end()) return couldNot;
    return succeeded();
}

void print(const QImage& image, qreal scale) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print Screenshot"));
    if (dialog.exec() != QDialog::Accepted) return;
    if (const Status printed = printTo(printer, image, scale); !printed)
        HUD::show(printed.failure().message);
}

}  // namespace ImageActions

#include "capture/FullShot.h"

#include "ScreenGrabber.h"
#include "images/Images.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStringDecoder>

namespace FullShot {

namespace {

const QByteArray prefix = "full ";
const QByteArray clipboard = "clipboard";
const QByteArray file = "file:";

QByteArray base64(const QString& text) {
    return text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QString> fromBase64(const QByteArray& bytes) {
    const auto decoded = QByteArray::fromBase64Encoding(
        bytes, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*decoded);
    if (utf8.hasError() || text.contains(QChar(0))) return std::nullopt;
    return text;
}

}  // namespace

QByteArray encode(const Request& request) {
    const QByteArray screen =
        request.screen ? QByteArray::number(*request.screen) : QByteArrayLiteral("all");
    return prefix + screen + ' ' +
           (request.output.isEmpty() ? clipboard : file + base64(request.output));
}

std::optional<Request> decode(const QByteArray& line) {
    if (line.size() > maxLine || !line.startsWith(prefix)) return std::nullopt;
    const QList<QByteArray> parts = line.mid(prefix.size()).split(' ');
    if (parts.size() != 2) return std::nullopt;
    Request request;
    if (parts[0] != "all") {
        bool ok = false;
        const int screen = parts[0].toInt(&ok);
        if (!ok || screen < 0 || parts[0] != QByteArray::number(screen)) return std::nullopt;
        request.screen = screen;
    }
    if (parts[1] == clipboard) return request;
    if (!parts[1].startsWith(file)) return std::nullopt;
    const auto path = fromBase64(parts[1].mid(file.size()));
    if (!path || path->isEmpty() || !QDir::isAbsolutePath(*path)) return std::nullopt;
    request.output = *path;
    return request;
}

QByteArray answer(const Result<QString>& written) {
    if (!written) {
        QString sentence = written.failure().message;
        sentence.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return "error " + sentence.toUtf8().left(maxLine - 6);
    }
    return written.value().isEmpty() ? "ok " + clipboard : "ok " + file + base64(written.value());
}

std::optional<Result<QString>> readAnswer(const QByteArray& line) {
    if (line.startsWith("error ")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return Result<QString>(Failure{utf8(line.mid(6))});
    }
    // A bare "ok" came before any work: the copy did not know the request.
    if (line == "ok " + clipboard) return Result<QString>(QString());
    if (!line.startsWith("ok " + file)) return std::nullopt;
    const auto path = fromBase64(line.mid(3 + file.size()));
    if (!path || path->isEmpty()) return std::nullopt;
    return Result<QString>(*path);
}

Result<QImage> grab(ScreenGrabber& grabber, std::optional<int> screen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return Failure{QStringLiteral("there is no screen to capture")};
    if (screen) {
        if (*screen >= screens.size())
            return Failure{
                screens.size() == 1
                    ? QStringLiteral("there is no screen %1; the only one is 0").arg(*screen)
                    : QStringLiteral("there is no screen %1; the screens are 0 to %2")
                          .arg(*screen)
                          .arg(screens.size() - 1)};
        Result<QImage> one = grabber.grab(screens[*screen]);
        if (one) one.value().setDevicePixelRatio(screens[*screen]->devicePixelRatio());
        return one;
    }
    // Every screen where the desktop puts it, in pixels.
    struct Placed {
        QImage image;
        QPoint at;
    };
    QList<Placed> placed;
    QRect all;
    for (QScreen* each : screens) {
        Result<QImage> image = grabber.grab(each);
        if (!image) return image;
        const QPoint at =
            (QPointF(each->geometry().topLeft()) * each->devicePixelRatio()).toPoint();
        all |= QRect(at, image.value().size());
        placed.append({image.value(), at});
    }
    if (placed.size() == 1) {
        placed[0].image.setDevicePixelRatio(screens[0]->devicePixelRatio());
        return placed[0].image;
    }
    auto canvas = Images::makeSurface(all.size(), Images::Surface::Opaque);
    if (!canvas) return Failure{QStringLiteral("not enough memory for a picture of every screen")};
    canvas->fill(Qt::black);
    QPainter painter(&*canvas);
    for (const Placed& each : placed) painter.drawImage(each.at - all.topLeft(), each.image);
    painter.end();
    canvas->setDevicePixelRatio(screens[0]->devicePixelRatio());
    return *canvas;
}

}  // namespace FullShot

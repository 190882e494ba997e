#include "ipc/FullShotRequest.h"

#include "ipc/FullShotLine.h"

#include <QDir>
#include <QList>

#include <string_view>

namespace {

const QByteArray prefix = "full ";
const QByteArray clipboard = "clipboard";
const QByteArray file = "file:";

QByteArray base64(const QString& text) {
    return QByteArray::fromStdString(FullShotLine::base64(text.toStdString()));
}

std::optional<QString> fromBase64(const QByteArray& bytes) {
    const auto decoded =
        FullShotLine::fromBase64(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!decoded || !FullShotLine::isText(*decoded)) return std::nullopt;
    return QString::fromStdString(*decoded);
}

}  // namespace

QByteArray FullShotRequest::encode() const {
    return QByteArray::fromStdString(FullShotLine::request(screen, output.toStdString()));
}

std::optional<FullShotRequest> FullShotRequest::decode(const QByteArray& line) {
    if (line.size() > maxLine || !line.startsWith(prefix)) return std::nullopt;
    const QList<QByteArray> parts = line.mid(prefix.size()).split(' ');
    if (parts.size() != 2) return std::nullopt;
    FullShotRequest request;
    if (parts[0] != "all") {
        bool ok = false;
        const int number = parts[0].toInt(&ok);
        if (!ok || number < 0 || parts[0] != QByteArray::number(number)) return std::nullopt;
        request.screen = number;
    }
    if (parts[1] == clipboard) return request;
    if (!parts[1].startsWith(file)) return std::nullopt;
    const auto path = fromBase64(parts[1].mid(file.size()));
    if (!path || path->isEmpty() || !QDir::isAbsolutePath(*path)) return std::nullopt;
    request.output = *path;
    return request;
}

QByteArray FullShotRequest::answer(const Result<QString>& written) {
    if (!written) {
        QString sentence = written.failure().message;
        sentence.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return "error " + sentence.toUtf8().left(maxLine - 6);
    }
    return written.value().isEmpty() ? "ok " + clipboard : "ok " + file + base64(written.value());
}

std::optional<Result<QString>> FullShotRequest::readAnswer(const QByteArray& line) {
    const auto answer =
        FullShotLine::readAnswer(std::string_view(line.constData(), size_t(line.size())));
    if (!answer) return std::nullopt;
    const QString text = QString::fromStdString(answer->text);
    if (!answer->ok) return Result<QString>(Failure{text});
    return Result<QString>(text);
}

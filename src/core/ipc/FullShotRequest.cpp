#include "ipc/FullShotRequest.h"

#include <QDir>
#include <QList>
#include <QStringDecoder>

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

QByteArray FullShotRequest::encode() const {
    const QByteArray which = screen ? QByteArray::number(*screen) : QByteArrayLiteral("all");
    return prefix + which + ' ' + (output.isEmpty() ? clipboard : file + base64(output));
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
    if (line.startsWith("error ")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString sentence = utf8(line.mid(6));
        // It goes to a terminal: no control characters.
        for (QChar& c : sentence)
            if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
        return Result<QString>(Failure{sentence});
    }
    // A bare "ok" came before any work: the copy did not know the request.
    if (line == "ok " + clipboard) return Result<QString>(QString());
    if (!line.startsWith("ok " + file)) return std::nullopt;
    const auto path = fromBase64(line.mid(3 + file.size()));
    if (!path || path->isEmpty()) return std::nullopt;
    return Result<QString>(*path);
}

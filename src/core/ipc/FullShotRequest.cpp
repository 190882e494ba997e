/*
 * Converts between Qt's types and the plain ones of FullShotLine, which does all the formatting
 * and checking. Each method builds or reads a plain struct and passes an empty result on as it is.
 */
#include "core/ipc/FullShotRequest.h"

#include <string_view>

namespace {

std::string_view view(const QByteArray& bytes) {
    // Borrows the bytes without copying, so the array must outlive the view.
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

}  // namespace

QByteArray FullShotRequest::encode() const {
    FullShotLine::Request request{screen, std::nullopt, window, output.toStdString()};
    // Sent as corner and size, not as two corners.
    if (area) request.area = {area->x(), area->y(), area->width(), area->height()};
    return QByteArray::fromStdString(FullShotLine::request(request));
}

std::optional<FullShotRequest> FullShotRequest::decode(const QByteArray& line) {
    const auto request = FullShotLine::readRequest(view(line));
    if (!request) return std::nullopt;
    FullShotRequest out{request->screen, QString::fromStdString(request->path), std::nullopt,
                        request->window};
    if (const auto& a = request->area) out.area = QRect(a->x, a->y, a->width, a->height);
    return out;
}

QByteArray FullShotRequest::answer(const Result<QString>& written) {
    const FullShotLine::Answer answer{
        written.ok(), (written ? written.value() : written.failure().message).toStdString()};
    // Of a failure only the message travels.
    return QByteArray::fromStdString(FullShotLine::answer(answer));
}

std::optional<Result<QString>> FullShotRequest::readAnswer(const QByteArray& line) {
    const auto answer = FullShotLine::readAnswer(view(line));
    // Two layers: an empty optional means the line could not be read, a Failure inside means the
    // other copy reported an error.
    if (!answer) return std::nullopt;
    const QString text = QString::fromStdString(answer->text);
    if (!answer->ok) return Result<QString>(Failure{text});
    return Result<QString>(text);
}

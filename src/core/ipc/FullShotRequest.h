#pragma once

#include "core/base/Result.h"
#include "core/ipc/FullShotLine.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>

// How a later start asks the running copy for a whole-screen shot (`kelvane --full`) over the
// single-instance socket, and how it hears how it went: FullShotLine's format, in Qt's types.
struct FullShotRequest {
    // What is taken: one screen, an area of the desktop in its pixels, the active window, or
    // (none of those) every screen side by side. Where the picture goes: an absolute file path
    // (PNG, or JPEG by its name), or the clipboard when empty.
    std::optional<int> screen{};
    QString output{};
    std::optional<QRect> area{};
    bool window = false;
    bool operator==(const FullShotRequest&) const = default;

    static constexpr qsizetype maxLine = qsizetype(FullShotLine::maxLine);

    QByteArray encode() const;
    // Nothing for a line that is not a well-formed request (or names a relative path).
    static std::optional<FullShotRequest> decode(const QByteArray& line);
    // The answer line for a written picture's path (empty for the clipboard) or a failure.
    static QByteArray answer(const Result<QString>& written);
    // What an answer says: the written path (empty for the clipboard) or the sentence. Nothing
    // for an answer this start cannot read.
    static std::optional<Result<QString>> readAnswer(const QByteArray& line);
};

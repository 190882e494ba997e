#pragma once

#include "base/Result.h"
#include "ipc/FullShotLine.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How a later start asks the running copy for a whole-screen shot (`kelvane --full`) over the
// single-instance socket, and how it hears how it went: FullShotLine's format, in Qt's types.
struct FullShotRequest {
    // Which screen (all of them side by side when none) and where the picture goes: an absolute
    // file path (PNG, or JPEG by its name), or the clipboard when empty.
    std::optional<int> screen;
    QString output;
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

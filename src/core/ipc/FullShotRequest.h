#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How a later start asks the running copy for a whole-screen shot (`kelvane --full`) over the
// single-instance socket, and how it hears how it went. Both are single lines of at most
// `maxLine` bytes, read from another process: the readers refuse anything not well formed.
struct FullShotRequest {
    // Which screen (all of them side by side when none) and where the picture goes: an absolute
    // file path (PNG, or JPEG by its name), or the clipboard when empty.
    std::optional<int> screen;
    QString output;
    bool operator==(const FullShotRequest&) const = default;

    static constexpr qsizetype maxLine = 8192;

    // "full <screen|all> <clipboard|file:BASE64>", without a line break. The path travels in
    // base64 so that no character of it can end or bend the line.
    QByteArray encode() const;
    // Nothing for a line that is not a well-formed request (or names a relative path).
    static std::optional<FullShotRequest> decode(const QByteArray& line);
    // The answer line: "ok clipboard", "ok file:BASE64-PATH" or "error SENTENCE".
    static QByteArray answer(const Result<QString>& written);
    // What an answer says: the written path (empty for the clipboard) or the sentence. Nothing
    // for an answer this start cannot read (a copy too old to know the request answers a bare
    // "ok" at once).
    static std::optional<Result<QString>> readAnswer(const QByteArray& line);
};

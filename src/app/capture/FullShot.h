#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class ScreenGrabber;

// A whole-screen shot without the editor (`kelvane --full`): the screens grabbed, and how a later
// start asks the running copy for one over the single-instance socket and hears how it went.
namespace FullShot {

// Which screen (all of them side by side when none) and where the picture goes: an absolute file
// path (PNG, or JPEG by its name), or the clipboard when empty.
struct Request {
    std::optional<int> screen;
    QString output;
    bool operator==(const Request&) const = default;
};

// One line without its line break: "full <screen|all> <clipboard|file:BASE64>". The path travels
// in base64 so that no character of it can end or bend the line.
QByteArray encode(const Request& request);
// Nothing for a line that is not a well-formed request (or a relative path).
std::optional<Request> decode(const QByteArray& line);
// The answer line: "ok clipboard", "ok file:BASE64-PATH" or "error SENTENCE".
QByteArray answer(const Result<QString>& written);
// What an answer says: the written path (empty for the clipboard) or the sentence. Nothing for an
// answer this start cannot read (a running copy too old to know the request answers "ok" at once).
std::optional<Result<QString>> readAnswer(const QByteArray& line);

// Longest request or answer line, in bytes.
constexpr qsizetype maxLine = 8192;

// The screen `screen` (in the order the desktop lists them), or every screen placed as the desktop
// arranges them, at full pixel resolution. Its pixel ratio is the screens' scale.
Result<QImage> grab(ScreenGrabber& grabber, std::optional<int> screen);

}  // namespace FullShot

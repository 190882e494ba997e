#pragma once

#include "core/releases/Releases.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// The update check as the short-lived `kelvane-update-check` program runs it, so that the program
// in the tray never loads the TLS libraries (about 5 MB that would stay resident for good): what
// the program asks on the helper's standard input and what the helper answers on its standard
// output, each one JSON object, and the check itself.
namespace UpdateCheck {

struct Request {
    QUrl url;  // the manifest's address, http or https
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString channel;       // the manifest must be for this channel
    QString publicKeyPEM;  // of the release-signing key
    double timeout = 30;   // seconds without progress
    qint64 maxBytes = 1 << 20;
    bool operator==(const Request&) const = default;
};

struct Answer {
    bool reached = false;  // the site answered, with any status
    int status = 0;
    std::optional<Release> release;  // a manifest that passed every check, only with status 200
    bool operator==(const Answer&) const = default;
};

inline constexpr qsizetype maxRequestBytes = 64 * 1024;
// Escaped release notes of a 1 MiB manifest fit.
inline constexpr qsizetype maxAnswerBytes = 8 << 20;
// The whole check, however steadily the site trickles.
inline constexpr double deadline = 120;

QByteArray encode(const Request& request);
QByteArray encode(const Answer& answer);
// Nothing for anything but a whole, well-formed object: a header that could end its line, an
// address that is not http or https, a status out of range.
std::optional<Request> decodeRequest(const QByteArray& bytes);
std::optional<Answer> decodeAnswer(const QByteArray& bytes);

// Asks the site and checks its manifest; `done` runs once, from the event loop, unless `context`
// is destroyed first.
void run(const Request& request, QObject* context, std::function<void(const Answer&)> done);

}  // namespace UpdateCheck

#pragma once

#include "core/base/Result.h"
#include "core/net/Http.h"

#include <QString>

#include <variant>

// Why a network client's operation failed: the service answered and the answer was refused (a
// Failure: a sentence for the user and the HTTP status of the refused reply), or there was no
// answer at all (the transport's failure, a cancellation among them).
using ClientError = std::variant<Failure, HttpFailure>;
template <class T>
using ClientResult = Result<T, ClientError>;

inline bool isCancellation(const ClientError& error) {
    const auto* transport = std::get_if<HttpFailure>(&error);
    return transport && transport->fault == HttpFault::cancelled;
}

// A server's own words for a message: at most `maxServerWords` characters, cut with an ellipsis
// and never inside a character, so a server cannot fill a bubble or a notice with megabytes.
inline constexpr qsizetype maxServerWords = 300;
inline QString briefly(const QString& text) {
    if (text.size() <= maxServerWords) return text;
    qsizetype cut = maxServerWords - 1;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut) + u'…';
}

#pragma once

#include "core/base/Result.h"
#include "core/net/Http.h"

#include <QString>

#include <variant>

// The error record of every network client: a sentence for the user and the HTTP status of the
// reply that was refused (0 when the error is not about an HTTP reply). It is the core's Failure.
using ZentrikError = Failure;

// Why a client's operation failed: the service answered and the answer was refused, or there was
// no answer at all (the transport's failure, a cancellation among them).
using ClientError = std::variant<ZentrikError, HttpFailure>;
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

/*
 * Carries an update check between two processes as compact JSON and performs the check itself. One
 * side encodes a Request, the other decodes it, passes it to run and encodes the Answer, which the
 * first side decodes. Both decoders go through object, which bounds the size before parsing, and
 * then check the fields one by one; a bad field makes the whole message come back as nothing. No
 * state is kept between calls.
 */
#include "core/updates/UpdateCheck.h"

#include "core/net/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <cmath>

namespace UpdateCheck {

namespace {

// The most headers one request may carry; the byte limit below applies to each name and each value
// separately.
constexpr qsizetype maxHeaders = 16;
constexpr qsizetype maxHeaderBytes = 1024;

bool isHeaderName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > maxHeaderBytes) return false;
    // The cast matters: isalnum is undefined for the negative values a plain char can hold.
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    return true;
}

// Printable ASCII only: nothing that could end the header's line or start another.
bool isHeaderValue(const QByteArray& value) {
    if (value.size() > maxHeaderBytes) return false;
    for (const char c : value)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::optional<QJsonObject> object(const QByteArray& bytes, qsizetype limit) {
    // Checked before parsing, so an oversized message costs no parsing work.
    if (bytes.size() > limit) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// The keys and types here must match what releaseFrom reads. JSON numbers are doubles, so the size
// travels as one.
QJsonObject toJson(const Release& release) {
    return {{"version", release.version},
            {"notes", release.notes},
            {"file", release.file},
            {"size", double(release.size)},
            {"sha256", release.sha256}};
}

std::optional<Release> releaseFrom(const QJsonValue& value) {
    // A value that is not an object becomes an empty one and fails on the first key.
    const QJsonObject o = value.toObject();
    for (const char* key : {"version", "notes", "file", "sha256"})
        if (!o.value(QLatin1String(key)).isString()) return std::nullopt;
    const double size = o.value(QLatin1String("size")).toDouble(-1);
    // Doubles hold whole numbers exactly up to about 9.007e15, so sizes up to 9e15 convert without
    // loss. The negated form also refuses NaN, a missing size arrives as -1, and 12.5 fails the
    // floor comparison.
    if (!(size >= 0 && size <= 9e15) || size != std::floor(size)) return std::nullopt;
    return Release{o.value(QLatin1String("version")).toString(),
                   o.value(QLatin1String("notes")).toString(),
                   o.value(QLatin1String("file")).toString(), qint64(size),
                   o.value(QLatin1String("sha256")).toString()};
}

}  // namespace

QByteArray encode(const Request& request) {
    // An array of pairs keeps the order of headers and repeated names, which a JSON object would
    // lose.
    QJsonArray headers;
    for (const auto& [name, value] : request.headers)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    return QJsonDocument(QJsonObject{{"url", request.url.toString(QUrl::FullyEncoded)},
                                     {"headers", headers},
                                     {"channel", request.channel},
                                     {"publicKey", request.publicKeyPEM},
                                     {"timeout", request.timeout},
                                     {"maxBytes", double(request.maxBytes)}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Request> decodeRequest(const QByteArray& bytes) {
    const auto o = object(bytes, maxRequestBytes);
    if (!o) return std::nullopt;
    Request request;
    // A missing or non-string address gives an empty QUrl, which is not valid and is refused
    // below.
    request.url = QUrl(o->value(QLatin1String("url")).toString(), QUrl::StrictMode);
    // QUrl stores the scheme in lower case, so "HTTPS" passes the comparison too.
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || request.url.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    // Missing headers read as an empty array and mean none.
    const QJsonArray headers = o->value(QLatin1String("headers")).toArray();
    if (headers.size() > maxHeaders) return std::nullopt;
    for (const QJsonValue& header : headers) {
        const QJsonArray pair = header.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) return std::nullopt;
        // Needs no comparison back as the value does: a character turned into '?' is refused by
        // isHeaderName.
        const QByteArray name = pair[0].toString().toLatin1();
        const QByteArray value = pair[1].toString().toLatin1();
        // toLatin1 turns what it cannot write into '?': compare back to catch it.
        if (QString::fromLatin1(value) != pair[1].toString() || !isHeaderName(name) ||
            !isHeaderValue(value))
            return std::nullopt;
        request.headers.append({name, value});
    }
    const QJsonValue channel = o->value(QLatin1String("channel"));
    const QJsonValue key = o->value(QLatin1String("publicKey"));
    if (!channel.isString() || !key.isString()) return std::nullopt;
    request.channel = channel.toString();
    request.publicKeyPEM = key.toString();
    // A missing or non-numeric value becomes -1 and fails the range check, so the defaults in
    // Request do not stand in for absent fields.
    request.timeout = o->value(QLatin1String("timeout")).toDouble(-1);
    // The upper bound is 8 MiB / 8 = 1 MiB, exactly the default in Request. Raising that default
    // alone would make decodeRequest refuse it.
    const double maxBytes = o->value(QLatin1String("maxBytes")).toDouble(-1);
    if (!(request.timeout > 0 && request.timeout <= deadline) ||
        !(maxBytes >= 0 && maxBytes <= double(maxAnswerBytes / 8)))
        return std::nullopt;
    request.maxBytes = qint64(maxBytes);
    return request;
}

QByteArray encode(const Answer& answer) {
    QJsonObject o{{"reached", answer.reached}, {"status", answer.status}};
    // The key is left out when there is no release, because decodeAnswer takes its presence as a
    // promise of a valid one.
    if (answer.release) o.insert(QLatin1String("release"), toJson(*answer.release));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Answer> decodeAnswer(const QByteArray& bytes) {
    const auto o = object(bytes, maxAnswerBytes);
    if (!o) return std::nullopt;
    const QJsonValue reached = o->value(QLatin1String("reached"));
    // toInt gives the fallback for anything but a whole number, so 200.5 is refused like a missing
    // status.
    const int status = o->value(QLatin1String("status")).toInt(-1);
    if (!reached.isBool() || status < 0 || status > 999) return std::nullopt;
    Answer answer{reached.toBool(), status, std::nullopt};
    if (o->contains(QLatin1String("release"))) {
        answer.release = releaseFrom(o->value(QLatin1String("release")));
        // A broken release spoils the whole answer instead of being dropped, and so does one
        // beside any status but 200.
        if (!answer.release || status != 200) return std::nullopt;
    }
    return answer;
}

void run(const Request& request, QObject* context, std::function<void(const Answer&)> done) {
    HttpRequest http;
    http.url = request.url;
    http.headers = request.headers;
    http.timeout = request.timeout;
    http.deadline = deadline;
    http.maxBytes = request.maxBytes;
    // The request is captured by value because the reply comes after run has returned, and the
    // channel and key are needed then.
    Http::data(http, context, [request, done = std::move(done)](const HttpResult& reply) {
        Answer answer;
        answer.reached = reply.ok();
        // Without a reply the status stays 0. A 404 gives reached with 404 and no release.
        if (answer.reached) answer.status = reply->response.status;
        if (answer.status == 200) {
            const auto release =
                Releases::verify(reply->body, request.channel, request.publicKeyPEM);
            // A manifest that fails verification leaves status 200 without a release, which a
            // caller can tell from an unreachable site.
            if (release.ok()) answer.release = release.value();
        }
        done(answer);
    });
}

}  // namespace UpdateCheck

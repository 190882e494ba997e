/*
 * Uploads a PNG to a file host, deletes it again, and builds share and image-search addresses for
 * its link. With encryption on, upload makes a key, seals the image with it and sends just the
 * sealed bytes; read then appends the key to the returned link as a fragment, which HTTP clients
 * do not send to a server. Replies outside 2xx go through error, the others through read, which
 * checks each field before making an Upload. That Upload holds all that remove needs, so deleting
 * does not depend on the server configured at that time.
 */
#include "core/uploads/Kuvari.h"

#include "core/base/BuildSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace {

// The sealed form is nonce, ciphertext, tag, so whatever decrypts it must use the same two
// lengths.
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// An internet date-time (RFC 3339): a date, a time of day and a zone, with or without fractions.
std::optional<QDateTime> internetDate(const QString& text) {
    // Checks the shape alone; a month of 13 gets through here and is caught by isValid below.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    // Qt reads three digits of fraction at most.
    QString trimmed = text;
    static const QRegularExpression longFraction(QStringLiteral(R"((\.\d{3})\d+)"));
    // ".123456" becomes ".123", while ".5" has too few digits to match and stays.
    trimmed.replace(longFraction, QStringLiteral("\\1"));
    const QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid()) return std::nullopt;
    return date.toUTC();
}

// Ids and tokens go into a path and a header: no control characters or spaces.
bool plainToken(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c > u' ' && c != QChar(0x7f); });
}

// A link the user opens and shares: https, or plain http to a host on this machine (one's own
// file host, while trying it out). No other scheme, local or not: file:// and ftp:// are not
// links to a picture a host keeps.
bool acceptableLink(const QUrl& url) {
    const QString scheme = url.scheme(), host = url.host();
    // These are compared as text, without any name lookup, so other spellings of the local machine
    // are not accepted with plain http.
    const bool local = host == u"localhost" || host == u"127.0.0.1";
    return url.isValid() && !host.isEmpty() && (scheme == u"https" || (scheme == u"http" && local));
}

}  // namespace

int Kuvari::hours(const QString& key) {
    for (const Lifetime& lifetime : lifetimes)
        if (key == QLatin1String(lifetime.key)) return lifetime.hours;
    // A key that is not in the table gives a day.
    return 24;
}

Kuvari::Kuvari(QString server)
    : server_(server.isEmpty() ? BuildSettings::uploadServer() : std::move(server)) {}

// The host in use: the built-in one's name, unless the server was replaced without naming it
// (then its address's host, with a port that is not the scheme's own).
QString Kuvari::hostName() {
    const QString named = BuildSettings::uploadHost();
    // A name that differs from the built-in one was set on purpose and wins. The built-in name is
    // also right while the server is the built-in one.
    if (named != QLatin1String(BuildSettings::UploadHost.fallback) ||
        BuildSettings::uploadServer() == QLatin1String(BuildSettings::UploadServer.fallback))
        return named;
    const QUrl server(BuildSettings::uploadServer());
    // port() is negative when the address gives none. With https, 443 is left out and 8443 is
    // shown.
    const bool ownPort =
        server.port() < 0 || server.port() == (server.scheme() == u"https" ? 443 : 80);
    return ownPort ? server.host() : server.host() + u':' + QString::number(server.port());
}

std::optional<QByteArray> Kuvari::newKey() {
    QByteArray key(keyBytes, '\0');
    // A failed call leaves no usable random bytes, so there is no key rather than a predictable
    // one of zeros.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keyBytes) != 1)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> Kuvari::encrypt(const QByteArray& data, const QByteArray& key) {
    // OpenSSL gets the key as a bare pointer without a length, so a shorter one would be read past
    // its end.
    if (key.size() != keyBytes) return std::nullopt;
    // GCM ciphertext is as long as its input, so 100 bytes of data give 12 + 100 + 16 = 128.
    QByteArray sealed(nonceBytes + data.size() + tagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher(EVP_CIPHER_CTX_new());
    int written = 0, finished = 0;
    // The order matters. The nonce is drawn straight into the front of the output, its length is
    // set before key and nonce are loaded, and the tag can be fetched only after the final step.
    // The first failure stops the chain, and nothing half sealed is returned. A nonce must not
    // repeat under one key, hence a fresh one for each call.
    const bool ok =
        cipher && RAND_bytes(out, nonceBytes) == 1 &&
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) == 1 &&
        EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), out) == 1 &&
        EVP_EncryptUpdate(cipher.get(), out + nonceBytes, &written,
                          reinterpret_cast<const unsigned char*>(data.constData()),
                          int(data.size())) == 1 &&
        EVP_EncryptFinal_ex(cipher.get(), out + nonceBytes + written, &finished) == 1 &&
        written + finished == data.size() &&
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, tagBytes,
                            out + nonceBytes + data.size()) == 1;
    if (!ok) return std::nullopt;
    return sealed;
}

QString Kuvari::base64URL(const QByteArray& data) {
    // Uses '-' and '_' in place of '+' and '/', and drops the padding, so the text can stand in a
    // link unescaped: 32 bytes give 43 characters instead of 44.
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Failure Kuvari::error(const QByteArray& body, int status) {
    // Comes before the body is looked at, so this wording wins over the host's own.
    if (status == 429)
        return Failure{QStringLiteral("Too many uploads in a row. Try again in a minute."), 429};
    // A body that is not JSON gives an empty object here and ends in the plain status message.
    const QJsonValue text = QJsonDocument::fromJson(body).object().value("error");
    if (text.isString() && !text.toString().isEmpty())
        return Failure{hostName() + QStringLiteral(": ") + briefly(text.toString()) + u'.', status};
    return Failure{hostName() + QStringLiteral(" answered %1.").arg(status), status};
}

Result<Upload> Kuvari::read(const QByteArray& body, const QByteArray& key) {
    const Failure unusable{
        hostName() + QStringLiteral(" sent an answer Kelvane doesn't understand."), 0};
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject o = document.object();
    const QJsonValue url = o.value("url"), id = o.value("id"), token = o.value("deleteToken"),
                     expires = o.value("expires");
    // A missing field reads as undefined, which is no string, so absent and mistyped fields are
    // refused alike.
    if (!document.isObject() || !url.isString() || !id.isString() || !token.isString() ||
        !expires.isString())
        return unusable;
    const auto date = internetDate(expires.toString());
    if (!date || !acceptableLink(QUrl(url.toString(), QUrl::StrictMode)) ||
        !plainToken(id.toString()) || !plainToken(token.toString()))
        return unusable;
    // An empty key means the picture went up unencrypted, and the link stays as the host gave it.
    const QString link = key.isEmpty() ? url.toString() : url.toString() + u'#' + base64URL(key);
    return Upload{link, id.toString(), token.toString(), *date};
}

void Kuvari::upload(const QByteArray& png, int lifetimeHours, bool encrypt,
                    const QString& appVersion, QObject* context, Then<Upload> done) const {
    QByteArray key;
    QByteArray body = png;
    if (encrypt) {
        const auto made = newKey();
        const auto sealed = made ? Kuvari::encrypt(png, *made) : std::nullopt;
        if (!sealed) {
            // Here done runs before upload returns and no request is made; a caller must be ready
            // for that.
            done(ClientError{Failure{QStringLiteral("Couldn't encrypt the screenshot."), 0}});
            return;
        }
        key = *made;
        body = *sealed;
    }
    HttpRequest request;
    request.url = Http::under(QUrl(server_), {QStringLiteral("api"), QStringLiteral("files")});
    request.method = "POST";
    request.timeout = uploadTimeout;
    request.maxBytes = maxReplyBytes;
    // Sealed bytes are no longer a PNG, so the type changes along with the encryption flag.
    request.headers = {{"Content-Type", encrypt ? "application/octet-stream" : "image/png"},
                       {"X-Lifetime", QByteArray::number(qint64(lifetimeHours) * 3600)},
                       {"X-Encrypted", encrypt ? "1" : "0"},
                       {"User-Agent", BuildSettings::userAgent(appVersion)}};
    // The key is kept for read and is not part of the request. The callback does not capture this,
    // so it does not need the Kuvari object to outlive the request.
    Http::upload(request, body, context, [done, key](const HttpResult& reply) {
        if (!reply.ok()) return done(ClientError{reply.failure()});
        const int status = reply->response.status;
        if (status < 200 || status > 299) return done(ClientError{error(reply->body, status)});
        const Result<Upload> upload = read(reply->body, key);
        if (!upload.ok()) return done(ClientError{upload.failure()});
        done(upload.value());
    });
}

void Kuvari::remove(const Upload& upload, QObject* context, Then<::Done> done) const {
    const QUrl link(upload.url, QUrl::StrictMode);
    // Such a link names no host to ask, so this reports done without sending anything.
    if (!link.isValid() || link.scheme().isEmpty() || link.host().isEmpty()) return done(::Done{});
    // Rebuilt from scheme, host and port alone, which leaves the link's path and the key in its
    // fragment out of the request. The picture is deleted where it was uploaded, even if server_
    // has changed since.
    QUrl origin;
    origin.setScheme(link.scheme());
    origin.setHost(link.host());
    origin.setPort(link.port());
    if (!origin.isValid()) return done(::Done{});
    HttpRequest request;
    request.url = Http::under(origin, {QStringLiteral("api"), QStringLiteral("files"), upload.id});
    request.method = "DELETE";
    request.timeout = deleteTimeout;
    request.maxBytes = maxReplyBytes;
    request.headers = {{"Authorization", "Bearer " + upload.deleteToken.toUtf8()}};
    Http::data(request, context, [done](const HttpResult& reply) {
        // 0 stands for no reply and matches neither success case below.
        const int status = reply.ok() ? reply->response.status : 0;
        // 404 means the picture is gone already, which is what was wanted, so removing twice
        // succeeds.
        if ((status >= 200 && status <= 299) || status == 404) return done(::Done{});
        if (!reply.ok()) return done(ClientError{reply.failure()});
        done(ClientError{error(reply->body, status)});
    });
}

namespace {

QString shareEncoded(const QString& link) {
    QString encoded;
    // Goes by code points, so a character outside the basic plane is not split into surrogate
    // halves.
    for (const uint c : link.toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        if (QChar::isLetterOrNumber(char32_t(c)) ||
            (c < 128 && QByteArray("-._~").contains(char(c)))) {
            encoded += character;
            continue;
        }
        // Each UTF-8 byte becomes two upper-case digits: '/' gives "%2F" and '#' gives "%23". A
        // bare '#' would start the fragment of the share address and cut the key off the link.
        for (const char byte : character.toUtf8())
            encoded += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QChar(u'0')).toUpper();
    }
    return encoded;
}

}  // namespace

std::optional<QUrl> Kuvari::shareURL(const ShareTarget& target, const QString& link) {
    QString address = QString::fromUtf8(target.pattern);
    // The link is encoded before it goes in, so its '&' and '=' cannot be taken for parts of the
    // target's own query.
    address.replace(QStringLiteral("{0}"), shareEncoded(link));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> Kuvari::lensURL(const QString& link) {
    QUrl url(BuildSettings::imageSearch(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    // Replaces any query the configured address has. The link is percent-encoded, so it stays one
    // parameter even with '&' or '#' in it.
    url.setQuery(QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(link)),
                 QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// The upload client: what it sends, how it reads answers, and a round trip through the real
// file host; the sealed bytes are opened by an independent AES-GCM (Python's cryptography).
#include "core/uploads/Kuvari.h"

#include "../../host/TestHost.h"
#include "Browser.h"
#include "HttpTestServer.h"
#include "Wait.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Only the eight signature bytes are real PNG; the rest is filler that no decoder would take for a
// picture. `size` must be at least 8.
QByteArray pngBytes(int size) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(size - 8, 'p');
}

// What replies are delivered to.
QObject* context() {
    // Static, so it outlives each test and every request made in one.
    static QObject object;
    return &object;
}

// Turns a call that answers through a callback into one that returns its result. `start` gets the
// callback, then this waits until it has run. When the wait ends without an answer, the caller
// gets an HttpFailure, so it can check `ok()` either way.
template <class T>
ClientResult<T> wait(std::function<void(Kuvari::Then<T>)> start) {
    std::optional<ClientResult<T>> result;
    start([&](const ClientResult<T>& r) { result = r; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 20000));
    return result ? *result : ClientResult<T>(ClientError{HttpFailure{}});
}

// The version is fixed at 1.2.3, which the User-Agent check below expects.
ClientResult<Upload> upload(const Kuvari& kuvari, const QByteArray& png, bool encrypt,
                            int hours = 24) {
    return wait<Upload>([&](auto done) {
        kuvari.upload(png, hours, encrypt, QStringLiteral("1.2.3"), context(), done);
    });
}

// Uses a Kuvari made without an address: the host to ask is found from the upload's own link, so
// uploads to different test hosts can all be removed this way.
ClientResult<Done> remove(const Upload& upload) {
    return wait<Done>([&](auto done) { Kuvari().remove(upload, context(), done); });
}

// The sealed bytes opened by another implementation of AES-GCM.
QByteArray openElsewhere(const QByteArray& sealed, const QByteArray& key) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(sealed);
    // Python reads the file by its name in another process, so the bytes must have left Qt's
    // buffer.
    file.flush();
    QProcess python;
    // The sealed form is a 12-byte nonce followed by the ciphertext and its tag, with no
    // associated data. The key is passed as hex.
    python.start(QStringLiteral("python3"),
                 {"-c",
                  "import sys\n"
                  "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                  "d = open(sys.argv[2], 'rb').read()\n"
                  "sys.stdout.buffer.write(AESGCM(bytes.fromhex(sys.argv[1])).decrypt(d[:12], "
                  "d[12:], None))",
                  QString::fromLatin1(key.toHex()), file.fileName()});
    EXPECT_TRUE(python.waitForFinished(30000));
    // A wrong key or a changed byte makes decrypt raise an exception, which ends Python with a
    // non-zero code and its message on standard error.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// Takes the key from the part after `#`. 32 bytes are 256 bits, at six bits a character 43
// characters without padding. A character outside the URL alphabet makes the decoder give an empty
// array, not a shortened key.
QByteArray keyOf(const QString& link) {
    const QString text = link.mid(link.indexOf(u'#') + 1);
    EXPECT_EQ(text.size(), 43);
    return QByteArray::fromBase64(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
}

QByteArray answer(const QJsonObject& fields) {
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

// An answer the client accepts; other tests pad it or change one field.
const QJsonObject goodAnswer{{"url", "https://share.example.org/f/abc"},
                             {"id", "abc"},
                             {"deleteToken", "tok"},
                             {"expires", "2026-12-17T12:00:00.250Z"}};

}  // namespace

TEST(Kuvari, WhatAnUploadSends) {
    // Declared before the server, whose handler writes to it, so it is destroyed after the server.
    QList<HttpTestServer::Request> seen;
    HttpTestServer server([&](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
        seen.append(request);
        return HttpTestServer::response(200, answer({{"url", "http://127.0.0.1:9/f/abc"},
                                                     {"id", "abc"},
                                                     {"deleteToken", "tok"},
                                                     {"expires", "2026-12-17T12:00:00Z"}}));
    });
    const Kuvari kuvari(server.url(QStringLiteral("/")));
    const QByteArray png = pngBytes(5000);

    const auto sealed = upload(kuvari, png, true, 12);
    ASSERT_TRUE(sealed.ok());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/files");
    // Sealing adds a 12-byte nonce and a 16-byte tag: 5000 bytes become 5028.
    EXPECT_EQ(seen[0].body.size(), png.size() + 28);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(seen[0].header("X-Encrypted"), "1");
    // The lifetime goes out in seconds: 12 × 3600 = 43200.
    EXPECT_EQ(seen[0].header("X-Lifetime"), "43200");
    EXPECT_EQ(seen[0].header("User-Agent"), "Kelvane-Linux/1.2.3");
    // The server's answer had no `#`: the client adds the key itself. Browsers and HTTP clients
    // don't send that part of an address to the host.
    EXPECT_TRUE(sealed->url.startsWith("http://127.0.0.1:9/f/abc#"));
    EXPECT_FALSE(sealed->url.contains(u'='));
    EXPECT_EQ(openElsewhere(seen[0].body, keyOf(sealed->url)), png);
    EXPECT_EQ(sealed->expires, QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC));

    // Without encryption the bytes go out as they are, and the link stays as the server gave it,
    // with no key.
    const auto plain = upload(kuvari, png, false, 1);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(seen[1].body, png);
    EXPECT_EQ(seen[1].header("Content-Type"), "image/png");
    EXPECT_EQ(seen[1].header("X-Encrypted"), "0");
    EXPECT_EQ(seen[1].header("X-Lifetime"), "3600");
    EXPECT_EQ(plain->url, "http://127.0.0.1:9/f/abc");

    // Two uploads, two keys.
    const auto again = upload(kuvari, png, true);
    // With a shared key, whoever has the link to one picture could open the other too.
    EXPECT_NE(keyOf(again->url), keyOf(sealed->url));
}

TEST(Kuvari, AnAnswerPastTheLimitIsRefused) {
    // The handler reads this by reference at each request, so the size of the next answer is set
    // by assigning to it. The padding is spaces, which leave the JSON valid, so only the length
    // differs between the two uploads.
    qsizetype length = 0;
    HttpTestServer server([&](const HttpTestServer::Request&) -> std::optional<QByteArray> {
        return HttpTestServer::response(200, answer(goodAnswer).leftJustified(length, ' '));
    });
    const Kuvari kuvari(server.url(QStringLiteral("/")));
    length = Kuvari::maxReplyBytes;
    EXPECT_TRUE(upload(kuvari, pngBytes(100), false).ok());
    length = Kuvari::maxReplyBytes + 1;
    const auto refused = upload(kuvari, pngBytes(100), false);
    ASSERT_FALSE(refused.ok());
    // The failure is an HttpFailure, not a Failure: the transfer is refused before the answer is
    // read as JSON.
    EXPECT_EQ(std::get<HttpFailure>(refused.failure()).fault, HttpFault::tooLarge);
}

TEST(Kuvari, AnswersItTakesAndAnswersItRefuses) {
    // Every refused answer below must give this same text, with status 0.
    const QString unusable =
        QStringLiteral("share.kelvane.app sent an answer Kelvane doesn't understand.");
    // Changes one field of the good answer; an undefined value removes the field.
    const auto with = [](const char* key, QJsonValue value) {
        QJsonObject o = goodAnswer;
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        return answer(o);
    };
    // Plain http is taken only from this machine, by address or by name, and other schemes not
    // even from there. The expiry needs a date, a time and a zone. The token may not hold a line
    // break.
    const struct {
        const char* what;
        QByteArray body;
        bool taken;
    } cases[] = {
        {"https", answer(goodAnswer), true},
        {"plain http elsewhere", with("url", "http://share.example.org/f/abc"), false},
        {"127.0.0.1 with a port", with("url", "http://127.0.0.1:8470/f/abc"), true},
        {"localhost", with("url", "http://localhost/f/abc"), true},
        {"a local file", with("url", "file://localhost/etc/passwd"), false},
        {"ftp on this machine", with("url", "ftp://127.0.0.1/x"), false},
        {"https without a host", with("url", "https:///f/abc"), false},
        {"no fractions", with("expires", "2026-12-17T12:00:00Z"), true},
        {"an offset and long fractions", with("expires", "2026-12-17T13:00:00.123456+01:00"), true},
        {"a date alone", with("expires", "2026-12-17"), false},
        {"no zone", with("expires", "2026-12-17T12:00:00"), false},
        {"no delete token", with("deleteToken", QJsonValue::Undefined), false},
        {"a token with a line break", with("deleteToken", "tok\r\nX-Evil: 1"), false},
        {"a number for an id", with("id", 7), false},
        {"not JSON", "<html>", false},
        {"an array", "[]", false},
    };
    for (const auto& c : cases) {
        const Result<Upload> read = Kuvari::read(c.body, {});
        EXPECT_EQ(read.ok(), c.taken) << c.what;
        // `failure()` is read only when there is one; a wrong verdict has already been reported
        // above.
        if (!c.taken && !read.ok()) {
            EXPECT_EQ(read.failure(), (Failure{unusable, 0}));
        }
    }
    // 13:00 at +01:00 is 12:00 UTC, and .123456 seconds are cut to 123 milliseconds.
    EXPECT_EQ(Kuvari::read(with("expires", "2026-12-17T13:00:00.123456+01:00"), {})->expires,
              QDateTime(QDate(2026, 12, 17), QTime(12, 0, 0, 123), Qt::UTC));

    // A 429 has its own wording, whatever the server says.
    EXPECT_EQ(Kuvari::error(R"({"error":"slow down"})", 429),
              (Failure{"Too many uploads in a row. Try again in a minute.", 429}));
    EXPECT_EQ(Kuvari::error(R"({"error":"Disk full"})", 500),
              (Failure{"share.kelvane.app: Disk full.", 500}));
    // An empty message counts as none, so the text falls back to the status, just as with an empty
    // body.
    EXPECT_EQ(Kuvari::error(R"({"error":""})", 500),
              (Failure{"share.kelvane.app answered 500.", 500}));
    EXPECT_EQ(Kuvari::error("", 500), (Failure{"share.kelvane.app answered 500.", 500}));
    // 5000 letters are cut so that the ellipsis is the last of `maxServerWords` characters; the
    // full stop comes on top.
    EXPECT_EQ(Kuvari::error(R"({"error":")" + QByteArray(5000, 'w') + R"("})", 500).message,
              "share.kelvane.app: " + QString(maxServerWords - 1, u'w') + u'…' + u'.');

    // Keys match exactly, with their case; an unknown or empty one means 24 hours.
    for (const auto& [key, hours] : std::vector<std::pair<QString, int>>{
             {"1h", 1}, {"12h", 12}, {"24h", 24}, {"", 24}, {"1H", 24}, {"48h", 24}})
        EXPECT_EQ(Kuvari::hours(key), hours) << key.toStdString();
    EXPECT_EQ(Kuvari::base64URL(QByteArray(32, '\xff')).size(), 43);
    // 16 bytes are a valid AES-128 key, but no result comes back for them.
    EXPECT_FALSE(Kuvari::encrypt("x", QByteArray(16, 'k'))) << "only 256-bit keys";
}

TEST(Kuvari, ThroughTheRealHostAndBack) {
    TestHost host;
    const Kuvari kuvari(host.url({}));
    const QByteArray png = pngBytes(300'000);
    const auto sealed = upload(kuvari, png, true);
    ASSERT_TRUE(sealed.ok()) << QString(Kuvari::error({}, 0).message).toStdString();
    // Fetches the stored bytes with the key cut off the link, so what comes back is what the host
    // holds. The inner callback turns the HttpResult into the type `wait` expects.
    const auto raw = wait<QByteArray>([&](auto done) {
        Http::data(QUrl(sealed->url.section(u'#', 0, 0) + QStringLiteral("?raw=1")), context(),
                   [done](const HttpResult& r) {
                       done(r.ok() ? ClientResult<QByteArray>(r->body)
                                   : ClientResult<QByteArray>(ClientError{r.failure()}));
                   });
    });
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(openElsewhere(raw.value(), keyOf(sealed->url)), png);

    EXPECT_TRUE(remove(sealed.value()).ok());
    EXPECT_TRUE(remove(sealed.value()).ok()) << "already gone is gone";
    // Deleting something already gone succeeds, so a wrong token shows only on an upload that
    // still exists. This record therefore takes the id of a new one, while its link still leads to
    // the same host.
    Upload wrong = sealed.value();
    wrong.deleteToken = QStringLiteral("not-it");
    const auto plain = upload(kuvari, png, false);
    wrong.id = plain->id;
    const auto refused = remove(wrong);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(std::get<Failure>(refused.failure()),
              (Failure{"share.kelvane.app: wrong delete token.", 403}));

    // A record whose link is not an address asks nothing.
    EXPECT_TRUE(remove(Upload{QStringLiteral("not a link"), "x", "y", {}}).ok());
    EXPECT_TRUE(remove(Upload{QStringLiteral("/f/only-a-path"), "x", "y", {}}).ok());

    // Too many in a row.
    HostService::Options strict;
    // One upload a minute: the first passes, and the second, made right after it, gets a 429.
    strict.uploadsPerMinute = 1;
    TestHost busy(strict);
    ASSERT_TRUE(upload(Kuvari(busy.url({})), png, false).ok());
    const auto tooMany = upload(Kuvari(busy.url({})), png, false);
    ASSERT_FALSE(tooMany.ok());
    // The host did answer, so the error is a Failure with its status, not an HttpFailure.
    EXPECT_EQ(std::get<Failure>(tooMany.failure()).status, 429);
}

TEST(UploadList, KeepsTwentyDropsTheExpiredAndIgnoresGarbage) {
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    QList<Upload> uploads;
    // The expiry times fall in steps of five minutes: number 0 has an hour left, number 12 ends
    // exactly now, and later ones are past.
    for (int i = 0; i < 25; ++i)
        uploads.append({QStringLiteral("https://h/f/%1").arg(i), QString::number(i), "t",
                        now.addSecs(3600 - i * 300)});
    const QByteArray stored = Upload::encodeList(uploads);
    // Encoding keeps the first twenty without looking at their times, so eight expired ones are
    // stored too. They are dropped on decoding, which is given the time.
    EXPECT_EQ(QJsonDocument::fromJson(stored).array().size(), 20);
    // 3600 - i·300 > 0 for i < 12: the first twelve are still alive.
    const QList<Upload> read = Upload::decodeList(stored, now);
    // Number 11 has 300 seconds left and stays; number 12 has none left and counts as expired.
    EXPECT_EQ(read, uploads.mid(0, 12));
    // The upload time goes along when there is one.
    Upload dated{"u", "i", "t", now.addSecs(60), now.addSecs(-30)};
    EXPECT_EQ(Upload::decodeList(Upload::encodeList({dated}), now), QList<Upload>{dated});

    // Times are stored as seconds since the start of 2001 in UTC, with fractions: 10 seconds and
    // 500 milliseconds give 10.5.
    const QDateTime tenSeconds(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC);
    EXPECT_EQ(QJsonDocument::fromJson(Upload::encodeList({{"u", "i", "t", tenSeconds}}))
                  .array()[0]
                  .toObject()
                  .value("expires")
                  .toDouble(),
              10.5);
    // Each of these must give an empty list. In the case with `uploaded`, 1e9 seconds after 2001
    // falls in 2032, well after `now`, so the record hasn't expired and the wrong type of that
    // field is what drops it.
    for (const QByteArray& garbage :
         {QByteArray(), QByteArray("{}"), QByteArray("[1]"), QByteArray("[{\"url\":\"u\"}]"),
          QByteArray(R"([{"url":"u","id":"i","deleteToken":"t","expires":"soon"}])"),
          QByteArray(R"([{"url":"u","id":"i","deleteToken":"t","expires":1e300}])"),
          QByteArray(R"([{"url":"u","id":"i","deleteToken":"t","expires":1e9,"uploaded":"x"}])"),
          QByteArray("\xff\xfe")})
        EXPECT_EQ(Upload::decodeList(garbage, now), QList<Upload>()) << garbage.data();
}

TEST(SharePage, ABrowserOpensTheLinkWithItsKeyAndOnlyWithIt) {
    if (!Browser::available()) GTEST_SKIP() << "needs Debian's chromium";
    // A real picture, unlike the filler of `pngBytes`, because here the page has to decode it.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TestHost host;
    host.setNow(QDateTime::currentDateTimeUtc());  // the browser counts the time left by its clock
    const auto sealed = upload(Kuvari(host.url({})), png, true);
    ASSERT_TRUE(sealed.ok());

    const QString shown = Browser::dom(sealed->url);
    EXPECT_EQ(Browser::attribute(shown, QStringLiteral("data-state")), "shown")
        << shown.toStdString();
    EXPECT_EQ(Browser::attribute(shown, QStringLiteral("data-size")), "40x30");
    // Qt's usual 96 dpi is no screen scale of Kelvane's: pixel for pixel.
    EXPECT_EQ(Browser::attribute(shown, QStringLiteral("data-shown-size")), "40x30");
    // The picture has one colour, so its first pixel must be exactly that, with full opacity.
    EXPECT_EQ(Browser::attribute(shown, QStringLiteral("data-first-pixel")), "10,200,30,255");
    EXPECT_TRUE(shown.contains(QStringLiteral("Deletes in 24 hours")));

    // A picture of a screen at scale 2 (144 dpi) shows at its size on that screen.
    picture.setDotsPerMeterX(qRound(144 / 0.0254));
    // 144 dots per inch are 144 / 0.0254 ≈ 5669 dots per metre, the unit QImage uses.
    picture.setDotsPerMeterY(qRound(144 / 0.0254));
    QByteArray dense;
    QBuffer denseBuffer(&dense);
    denseBuffer.open(QIODevice::WriteOnly);
    picture.save(&denseBuffer, "PNG");
    const auto scaled = upload(Kuvari(host.url({})), dense, true);
    ASSERT_TRUE(scaled.ok());
    const QString halved = Browser::dom(scaled->url);
    EXPECT_EQ(Browser::attribute(halved, QStringLiteral("data-size")), "40x30");
    // The pixels stay 40x30, but at twice 72 dpi they are shown at half that size.
    EXPECT_EQ(Browser::attribute(halved, QStringLiteral("data-shown-size")), "20x15");

    // One character of the key changed, or no key at all.
    QString tampered = sealed->url;
    // Takes the last character but one: 43 characters hold 258 bits for a 256-bit key, so the last
    // one has two bits that don't count. The choice between A and B makes sure that the character
    // really changes.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == u'A' ? u'B' : u'A';
    const QString refused = Browser::dom(tampered);
    EXPECT_EQ(Browser::attribute(refused, QStringLiteral("data-state")), "error");
    // The page may write the apostrophe curly or straight.
    EXPECT_TRUE(
        refused.contains(QStringLiteral("The key in this link doesn’t open the picture.")) ||
        refused.contains(QStringLiteral("The key in this link doesn't open the picture.")))
        << refused.toStdString();
    // Everything before `#` is the address without its key.
    const QString keyless = Browser::dom(sealed->url.section(u'#', 0, 0));
    EXPECT_TRUE(keyless.contains(QStringLiteral("This link has no key"))) << keyless.toStdString();
}

TEST(Kuvari, ShareAndSearchAddresses) {
    const QString link = QStringLiteral("https://share.example.org/f/abc#k3y_-Z");
    const QString encoded = QStringLiteral("https%3A%2F%2Fshare.example.org%2Ff%2Fabc%23k3y_-Z");
    // Finds a target by its name; an unknown name gives an empty target, so the comparison that
    // uses it fails.
    const auto target = [](const char* name) {
        for (const auto& t : Kuvari::shareTargets)
            if (QLatin1String(t.name) == QLatin1String(name)) return t;
        return Kuvari::ShareTarget{};
    };
    // The whole link is percent-encoded, `#` included. A bare `#` would start a fragment of the
    // outer address and take the key out of the parameter.
    EXPECT_EQ(Kuvari::shareURL(target("Email"), link)->toString(QUrl::FullyEncoded),
              "mailto:?subject=Screenshot&body=" + encoded);
    EXPECT_EQ(Kuvari::shareURL(target("Pinterest"), link)->toString(QUrl::FullyEncoded),
              "https://www.pinterest.com/pin/create/button/?url=" + encoded + "&media=" + encoded);
    EXPECT_EQ(Kuvari::shareURL(target("X (Twitter)"), link)->toString(QUrl::FullyEncoded),
              "https://x.com/intent/tweet?url=" + encoded);
    QStringList names;
    for (const auto& t : Kuvari::shareTargets) names << QString::fromUtf8(t.name);
    // Checks the order as well as the names.
    EXPECT_EQ(names,
              (QStringList{"X (Twitter)", "Facebook", "Reddit", "Pinterest", "VK", "Email"}));

    const auto lens = Kuvari::lensURL(QStringLiteral("https://share.example.org/f/a?b=1&c"));
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->host(), "lens.google.com");
    EXPECT_EQ(lens->path(), "/uploadbyurl");
    // The shared address has a `&` of its own. Unless it is encoded, `c` would become a parameter
    // of the outer address and be missing here.
    EXPECT_EQ(QUrlQuery(*lens).queryItemValue("url", QUrl::FullyDecoded),
              "https://share.example.org/f/a?b=1&c");
}

TEST(UploadList, SaysHowLongIsLeftAndWhen) {
    // Day and month names come from the default locale, so it is fixed here and set to C at the
    // end.
    QLocale::setDefault(QLocale(QLocale::English));
    const QDateTime now(QDate(2026, 12, 18), QTime(14, 5), Qt::LocalTime);
    // The time left is rounded and the clock time is cut: 44.5 minutes give "45 min", yet 14:05
    // plus 44:30 is "14:49". One second short of an hour would round to 60 minutes and is given as
    // "1 h". Once the time is up, the text is empty.
    const struct {
        qint64 seconds;
        const char* left;
        const char* when;
    } cases[] = {
        {24 * 3600 - 1, "24 h", "tomorrow at 14:04"},
        {23 * 3600 + 20 * 60, "23 h", "tomorrow at 13:25"},
        {45 * 60 - 30, "45 min", "today at 14:49"},
        {3600 - 1, "1 h", "today at 15:04"},  // not "60 min"
        {59, "less than a minute", "today at 14:05"},
        {0, "", "today at 14:05"},
        {3 * 24 * 3600, "72 h", "on Mon 21 Dec at 14:05"},
    };
    for (const auto& c : cases) {
        const QDateTime at = now.addSecs(c.seconds);
        EXPECT_EQ(Upload::timeLeft(at, now).toStdString(), c.left) << c.seconds;
        EXPECT_EQ(Upload::when(at, now).toStdString(), c.when) << c.seconds;
    }
    EXPECT_EQ(Upload::day(now.addSecs(-60), now), "Today 14:04");
    EXPECT_EQ(Upload::day(now.addSecs(-24 * 3600), now), "Yesterday 14:05");
    // Older days get their weekday and date instead of a word.
    EXPECT_EQ(Upload::day(now.addSecs(-3 * 24 * 3600), now), "Tue 15 Dec 14:05");
    QLocale::setDefault(QLocale::c());
}

// Messages name the file host in use: the built-in name, the name given with the server, or the
// replaced server's own address.
TEST(Kuvari, NamesTheHostInUse) {
    const QByteArray server = qgetenv("KELVANE_UPLOAD_SERVER"),
                     host = qgetenv("KELVANE_UPLOAD_HOST");
    // Puts the variables back however the test ends. Other tests in this program expect messages
    // with the built-in name, which a leftover value would change. A variable that was unset comes
    // back empty, and the first case shows that empty means the built-in name.
    const auto restore = qScopeGuard([&] {
        qputenv("KELVANE_UPLOAD_SERVER", server);
        qputenv("KELVANE_UPLOAD_HOST", host);
    });
    // A name given with the server wins over its address. A port is part of the name unless it is
    // the scheme's usual one: 8080 stays, 443 with https goes.
    const struct {
        const char* server;
        const char* host;
        const char* named;
    } cases[] = {
        {"", "", "share.kelvane.app"},
        {"https://files.example.org", "", "files.example.org"},
        {"http://127.0.0.1:8080", "", "127.0.0.1:8080"},
        {"https://files.example.org:443", "", "files.example.org"},
        {"https://files.example.org", "Our files", "Our files"},
    };
    for (const auto& c : cases) {
        qputenv("KELVANE_UPLOAD_SERVER", c.server);
        qputenv("KELVANE_UPLOAD_HOST", c.host);
        // The variables change on each pass, so the name has to be worked out at each call and not
        // kept from the first.
        EXPECT_EQ(Kuvari::hostName().toStdString(), c.named) << c.server;
    }
}

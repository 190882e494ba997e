/*
 * Keeps uploads as objects in a bucket, turning ids into keys and the store's answers into
 * results. An id is 22 random characters followed by the expiry in seconds, and `keyOf` rebuilds
 * the object's key from it, so no index is needed. `find` and `open` both go through `head`, which
 * checks the object's facts and expiry; `open` then hands out a reader tied to the ETag that
 * `head` saw. When the store fails, `fault` logs what it said and gives a general 503, while a
 * missing or expired upload is reported as not found.
 */
#include "host/S3Store.h"

#include "host/S3Xml.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr qsizetype randomChars = 22;  // 16 random bytes
constexpr int secondsDigits = 12;      // the key's expiry, zero-padded so keys sort by it
const QByteArray keyPrefix = "uploads/";

bool digitsOnly(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Seconds 1700000000 become uploads/001700000000/ and the random part. The padding makes text
// order equal time order, which `sweep` relies on to stop early.
QByteArray keyFor(QStringView random, qint64 seconds) {
    return keyPrefix + QByteArray::number(seconds).rightJustified(secondsDigits, '0') + '/' +
           random.toLatin1();
}

// The expiry a key was written with; none for a key this store did not write.
std::optional<qint64> expiryOfKey(QStringView key) {
    if (!key.startsWith(QLatin1String(keyPrefix))) return std::nullopt;
    const QStringView seconds = key.mid(keyPrefix.size(), secondsDigits);
    if (seconds.size() != secondsDigits || !digitsOnly(seconds)) return std::nullopt;
    return seconds.toLongLong();
}

Failure unreachable() {
    return {QStringLiteral("the host's storage can't be reached right now; try again in a while"),
            503};
}

}  // namespace

S3Store::S3Store(S3Client::Config config, std::function<void(const QString&)> log)
    : client_(std::move(config)), log_(std::move(log)) {}

QByteArray S3Store::keyOf(QStringView id) {
    // An id of 22 characters or fewer leaves nothing here, which `digitsOnly` refuses. A leading
    // zero is refused too, as 0170 and 170 would pad to the same key and give one upload two ids.
    const QStringView seconds = id.mid(randomChars);
    if (!isId(id) || seconds.size() > secondsDigits || !digitsOnly(seconds) ||
        seconds.startsWith(u'0'))
        return {};
    return keyFor(id.left(randomChars), seconds.toLongLong());
}

Failure S3Store::fault(const char* what, const S3Client::Answer& answer) {
    if (log_) log_(QStringLiteral("store: %1: %2").arg(QLatin1String(what), answer.describe()));
    return unreachable();
}

Result<QString> S3Store::put(const StoredFile& file, QByteArrayView bytes) {
    const auto random = randomText(16);
    if (!random) return Failure{QStringLiteral("no random numbers"), 500};
    const qint64 seconds = file.expires.toSecsSinceEpoch();
    // Id and key are fixed before sending, so the client's retries overwrite the same object
    // instead of leaving a second one.
    const QString id = *random + QString::number(seconds);
    const S3Client::Answer answer = client_.send(
        "PUT", keyFor(*random, seconds), {},
        {{"x-amz-meta-encrypted", file.encrypted ? "1" : "0"},
         {"x-amz-meta-expires", file.expires.toUTC().toString(Qt::ISODateWithMs).toLatin1()},
         {"x-amz-meta-token-sha256", file.tokenHash.toHex()}},
        bytes);
    if (!answer.ok()) return fault("storing an upload", answer);
    return id;
}

Result<S3Store::Head> S3Store::head(const QString& id, const QDateTime& now) {
    const QByteArray key = keyOf(id);
    if (key.isEmpty()) return notFound();
    const S3Client::Answer answer = client_.send("HEAD", key);
    if (answer.status == 404) {
        // An answer to HEAD has no body to tell a missing object from a missing bucket.
        const S3Client::Answer bucket = client_.send("HEAD", {});
        // A missing bucket is the operator's trouble and must not pass for an upload that is gone.
        if (!bucket.ok()) return fault("reading an upload's facts (the bucket)", bucket);
        return notFound();
    }
    if (!answer.ok()) return fault("reading an upload's facts", answer);
    Head head{
        {id, answer.header("x-amz-meta-encrypted") == "1",
         QDateTime::fromString(QString::fromStdString(answer.header("x-amz-meta-expires")),
                               Qt::ISODateWithMs),
         QByteArray::fromHex(QByteArray::fromStdString(answer.header("x-amz-meta-token-sha256"))),
         0},
        answer.header("etag")};
    const std::string length = answer.header("content-length");
    // The whole text must be a number: "12x" parses as 12 but stops before the end, and one too
    // large for the field reports an error.
    const auto [end, error] =
        std::from_chars(length.data(), length.data() + length.size(), head.facts.size);
    // An object without whole facts was not written by a host.
    if (!head.facts.expires.isValid() || head.facts.tokenHash.size() != 32 || length.empty() ||
        error != std::errc() || end != length.data() + length.size() || head.facts.size < 0)
        return notFound();
    // Compared to the millisecond, so an upload stops being served at its exact expiry, though
    // `sweep` may leave its object until the next second.
    if (head.facts.expires <= now) {
        client_.send("DELETE", key);  // the sweep takes it otherwise
        return notFound();
    }
    return head;
}

Result<StoredFile> S3Store::find(const QString& id, const QDateTime& now) {
    auto found = head(id, now);
    if (!found) return found.failure();
    return found->facts;
}

namespace {

// Ranged reads of one object, each refused unless it is still the object whose facts were read.
class ObjectBytes : public StoredBytes {
public:
    ObjectBytes(S3Client& client, QByteArray key, std::string etag,
                std::function<void(const QString&)> log)
        : client_(client), key_(std::move(key)), etag_(std::move(etag)), log_(std::move(log)) {}

    bool read(qint64 offset, qint64 length, const Sink& sink) override {
        // An empty read succeeds without a request, since a range can't express it; a negative
        // length fails.
        if (length <= 0) return length == 0;
        qint64 given = 0;
        // Both ends of a range are inclusive: offset 100 and length 50 ask for bytes=100-149.
        const QByteArray range =
            "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(offset + length - 1);
        const S3Client::Answer answer = client_.get(
            key_, {{"range", range}},
            [&](const S3Client::Answer& head) { return head.header("etag") == etag_; },
            [&](const char* data, size_t size) {
                // Guards against a store that ignores the range and sends the whole object: the
                // sink never gets more than `length` bytes.
                if (given + qint64(size) > length) return false;
                given += qint64(size);
                return sink(data, size);
            });
        if ((!answer.ok() || given != length) && log_)
            log_(QStringLiteral("store: sending an upload: %1")
                     .arg(answer.ok() ? QStringLiteral("%1 of %2 bytes").arg(given).arg(length)
                                      : answer.describe()));
        return answer.ok() && given == length;
    }

private:
    // Held by reference, so an opened file must not outlive the S3Store that made it; the key,
    // ETag and logger are its own.
    S3Client& client_;
    QByteArray key_;
    std::string etag_;
    std::function<void(const QString&)> log_;
};

}  // namespace

Result<OpenedFile> S3Store::open(const QString& id, const QDateTime& now) {
    auto found = head(id, now);
    if (!found) return found.failure();
    return OpenedFile{found->facts,
                      std::make_shared<ObjectBytes>(client_, keyOf(id), found->etag, log_)};
}

Status S3Store::remove(const QString& id) {
    const QByteArray key = keyOf(id);
    if (key.isEmpty()) return notFound();
    const S3Client::Answer answer = client_.send("DELETE", key);
    // A 404 counts as removed, so deleting twice, or a retry whose first try got through unheard,
    // still succeeds.
    if (!answer.ok() && answer.status != 404) return fault("deleting an upload", answer);
    return succeeded();
}

Result<int> S3Store::sweep(const QDateTime& now) {
    const qint64 due = now.toSecsSinceEpoch();
    int removed = 0;
    QByteArray token;
    for (;;) {
        S3Client::Fields query{{"list-type", "2"}, {"prefix", keyPrefix}, {"max-keys", "1000"}};
        if (!token.isEmpty()) query.append({"continuation-token", token});
        const S3Client::Answer answer = client_.send("GET", {}, query);
        if (!answer.ok()) return fault("listing uploads", answer);
        const auto listing =
            S3Xml::listing(QByteArrayView(answer.body.data(), qsizetype(answer.body.size())));
        if (!listing) return fault("listing uploads (an answer that could not be read)", answer);
        for (const QString& key : listing->keys) {
            const auto expiry = expiryOfKey(key);
            if (!expiry) continue;
            // Listed in order, so the rest are later still. A key's second is its expiry's, cut
            // down: only seconds wholly past are due.
            if (*expiry >= due) return removed;
            const S3Client::Answer gone = client_.send("DELETE", key.toUtf8());
            // Hosts sharing the bucket may sweep at once, so a 404 is no failure, though it still
            // counts in `removed`.
            if (!gone.ok() && gone.status != 404) return fault("deleting an expired upload", gone);
            ++removed;
        }
        if (!listing->truncated || listing->nextToken.isEmpty()) return removed;
        token = listing->nextToken.toUtf8();
    }
}

Status S3Store::reachable() {
    const S3Client::Answer answer = client_.send("HEAD", {});
    if (!answer.ok()) {
        static_cast<void>(fault("checking the bucket", answer));  // logged; the sentence says more
        // Unlike what `fault` returns, this sentence carries the store's own words to the caller.
        return Failure{QStringLiteral("the store answers %1").arg(answer.describe()), 503};
    }
    return succeeded();
}

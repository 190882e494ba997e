/*
 * Talks to the relay over HTTP: chats, generation jobs, their results and the balance. Calls to
 * the relay's own endpoints go through post or get, whose replies pass readReply and read, so
 * callbacks receive parsed JSON or a ClientError. A generation runs in order: submit yields a job
 * id, wait polls until the job has an address, and download or downloadTo fetches it. The static
 * readers search replies of several shapes, including JSON packed inside strings.
 */
#include "core/ai/ZentrikClient.h"

#include "core/ai/Blank.h"
#include "core/base/BuildSettings.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Stands in for the transport's failure when a wait is cancelled while no request is out.
HttpFailure cancellation() {
    return HttpFailure{HttpFault::cancelled, QStringLiteral("The request was cancelled.")};
}

// A JSON object or array, or nothing.
std::optional<QJsonValue> parseJson(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) return std::nullopt;
    if (document.isObject()) return QJsonValue(document.object());
    if (document.isArray()) return QJsonValue(document.array());
    return std::nullopt;
}

// Gives strings without quotes, objects and arrays as one-line JSON, and an empty text for null or
// undefined. Job ids and error objects pass through here.
QString compact(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers keep all their digits: 1234567 stays "1234567", where the default format
        // would give "1.23457e+06". Below 1e15 a double holds whole numbers exactly and the cast
        // cannot overflow.
        if (std::trunc(number) == number && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// UTF-8 text, or nothing when the bytes are not UTF-8.
std::optional<QString> utf8(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end an error instead of a wait for more bytes.
    // The decoding happens when the result becomes a QString, so hasError can only be asked
    // afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// What was wrong with an answer that said it succeeded but could not be read.
QString unreadable(const QByteArray& body, const QString& service) {
    if (body.isEmpty()) return QStringLiteral("%1 answered with nothing.").arg(service);
    if (!utf8(body)) return QStringLiteral("%1 answered with text that isn't UTF-8.").arg(service);
    QJsonParseError error;
    // Parsed again only to learn the kind of error, which parseJson does not pass on.
    QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::DeepNesting)
        return QStringLiteral("%1 answered with data nested too deeply to read.").arg(service);
    return QStringLiteral("%1 answered with something other than JSON.").arg(service);
}

// The key must never reach a sentence the user sees: a transport's message may quote the
// address, which carries the key in GET requests.
ClientError scrubbed(HttpFailure failure, const QString& key) {
    // Replacing an empty text would put the mark between all the characters of the message.
    if (!key.isEmpty()) {
        failure.message.replace(key, QStringLiteral("…"));
        // In an address the key stands percent-encoded: "a+b" appears there as "a%2Bb", which the
        // plain replacement misses.
        failure.message.replace(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                                QStringLiteral("…"));
    }
    return failure;
}

bool succeeded(int status) {
    return status >= 200 && status <= 299;
}

// Every reply of the relay goes through `read`; no answer at all is the transport's failure.
HttpDone readReply(ZentrikClient::Then<QJsonValue> done, const QString& key) {
    // The key is held by value because the callback runs after the caller's string may be gone.
    return [done = std::move(done), key](const HttpResult& result) {
        if (!result.ok()) return done(scrubbed(result.failure(), key));
        const Result<QJsonValue> read = ZentrikClient::read(result.value());
        if (!read.ok()) return done(ClientError(read.failure()));
        done(read.value());
    };
}

const int maxAddressDepth = 16;  // JSON inside strings inside JSON: no result nests deeper

// Searches depth first and returns the first address met. For an object whose "output" is the
// string "[\"http…\"]", it goes from the object to the string, parses that into an array and finds
// the address at depth 3.
std::optional<QString> firstURLAt(const QJsonValue& value, int depth) {
    if (depth > maxAddressDepth) return std::nullopt;
    if (value.isString()) {
        const QString text = value.toString();
        // Only the beginning is looked at here; the download functions check the address properly
        // before fetching it.
        if (text.startsWith(QStringLiteral("http")) || text.startsWith(QStringLiteral("data:")))
            return text;
        if (!text.startsWith(u'[') && !text.startsWith(u'{')) return std::nullopt;
        const auto parsed = parseJson(text.toUtf8());
        return parsed ? firstURLAt(*parsed, depth + 1) : std::nullopt;
    }
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (auto found = firstURLAt(element, depth + 1)) return found;
        return std::nullopt;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Only these names are followed, in this order, so "url" wins over "output". An absent one
        // is an undefined value and finds nothing.
        for (const char* key : {"url", "video", "image", "output", "uri"})
            if (auto found = firstURLAt(object.value(QLatin1String(key)), depth + 1)) return found;
    }
    return std::nullopt;
}

// What a chat message's "content" says: a string, or the text parts of an array.
QString contentText(const QJsonValue& content) {
    if (content.isString()) return content.toString();
    QString text;
    // Parts are joined without a separator: "Hel" and "lo" give "Hello". A part without text, such
    // as an image, adds nothing.
    if (content.isArray())
        for (const QJsonValue& part : content.toArray())
            text += part.toObject().value("text").toString();
    return text;
}

}  // namespace

// An empty address means the relay address of the build settings.
ZentrikClient::ZentrikClient(QUrl base)
    : base_(base.isEmpty() ? QUrl(BuildSettings::relayBase()) : std::move(base)) {}

QString ZentrikClient::site() {
    return BuildSettings::relaySite();
}

QByteArray ZentrikClient::userAgent() {
    return BuildSettings::userAgent(QStringLiteral("1.0"));
}

QUrl ZentrikClient::endpoint(const QString& path) const {
    QUrl url = base_;
    QString prefix = url.path();
    // "/api" and "/api/" both give "/api/balance" for "balance".
    if (!prefix.endsWith(u'/')) prefix += u'/';
    url.setPath(prefix + path);
    return url;
}

void ZentrikClient::post(const QString& path, const QJsonObject& body, QObject* context,
                         Then<QJsonValue> done, const CancelToken& cancel) const {
    HttpRequest request;
    request.url = endpoint(path);
    request.method = "POST";
    request.timeout = 120;
    request.maxBytes = maxAnswerBytes;
    request.headers = {{"Content-Type", "application/json"}, {"User-Agent", userAgent()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Kept aside so that readReply can strike it from a failure's message; a body without the
    // field gives an empty key, which scrubbed leaves alone.
    const QString key = body.value("apiKey").toString();
    Http::data(request, context, readReply(std::move(done), key), cancel);
}

void ZentrikClient::get(const QString& path, const QList<std::pair<QString, QString>>& query,
                        QObject* context, Then<QJsonValue> done, const CancelToken& cancel) const {
    HttpRequest request;
    request.url = endpoint(path);
    QString items;
    QString key;
    for (const auto& [name, value] : query) {
        if (!items.isEmpty()) items += u'&';
        // Values are encoded by hand because "&", "=" or "+" inside one would otherwise be read as
        // part of the query: "a&b" becomes "a%26b". Names are put in as they are and must be
        // plain.
        items += name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        if (name == u"apiKey") key = value;
    }
    // The items are already encoded, so the URL must take them as they stand and not try to repair
    // them.
    request.url.setQuery(items, QUrl::StrictMode);
    request.timeout = 60;
    request.headers = {{"User-Agent", userAgent()}};
    Http::data(request, context, readReply(std::move(done), key), cancel);
}

void ZentrikClient::chat(const QString& apiKey, const QString& model, const QJsonArray& messages,
                         QObject* context, Then<QString> done, CancelToken cancel) const {
    const QJsonObject body{
        {"apiKey", apiKey}, {"model", model}, {"messages", messages}, {"max_tokens", 1500}};
    post(
        QStringLiteral("chat-completion"), body, context,
        [done = std::move(done)](const ClientResult<QJsonValue>& reply) {
            if (!reply.ok()) return done(reply.failure());
            // Text comes first: an answer is used even if the prediction also holds an error.
            if (auto text = answer(reply.value())) return done(*text);
            // read has already refused a reply with an error at its top level; this finds one
            // inside the prediction. Only the "error" field counts there, so an ordinary "message"
            // is not taken for a failure.
            const QJsonValue prediction = reply.value().toObject().value("prediction");
            if (auto error = errorText(prediction, true))
                return done(ClientError(Failure{*error, 0}));
            done(ClientError(Failure{
                QStringLiteral(
                    "The model didn't answer. Try again, or pick another model in Settings."),
                0}));
        },
        cancel);
}

void ZentrikClient::submit(const QString& apiKey, const QString& model, const QJsonObject& input,
                           QObject* context, Then<QString> done, CancelToken cancel) const {
    const QJsonObject body{{"apiKey", apiKey}, {"model", model}, {"input", input}};
    post(
        QStringLiteral("generate"), body, context,
        [done = std::move(done)](const ClientResult<QJsonValue>& reply) {
            if (!reply.ok()) return done(reply.failure());
            const QJsonValue id = reply.value().toObject().value("job_id");
            if (id.isUndefined() || id.isNull())
                return done(
                    ClientError(Failure{QStringLiteral("Zentrik didn't return a job id."), 0}));
            // The id may come as a number or a string; 42 and "42" both become "42".
            done(compact(id));
        },
        cancel);
}

// One wait for a job: a poll, then a pause, until the job ends, the deadline passes or the wait is
// cancelled. `done` runs once.
struct ZentrikClient::JobWait : std::enable_shared_from_this<JobWait> {
    // A copy, so the wait goes on when the client it was started from is gone.
    ZentrikClient copy;
    QString key, job;
    double timeout = 0;
    ZentrikClient::Progress progress;
    ZentrikClient::Then<QString> done;
    CancelToken cancel;
    // Becomes null when the receiver is destroyed; poll and heard test it before going on, since
    // the next request and the timer both need it.
    QPointer<QObject> context;
    QElapsedTimer clock;
    // Seconds before the next poll: 2, 2.5, 3, 3.5, then 4 each time.
    double delay = 2;
    bool over = false;
    // Set only between two polls; the cancel hook in wait() uses it to tell a pause from a running
    // request.
    QPointer<QTimer> pause;
    QMetaObject::Connection cancelHook;

    void finish(const ClientResult<QString>& result) {
        if (over) return;
        // Set before `done` runs, so a second ending, such as a cancel from within the callback,
        // does nothing.
        over = true;
        // The hook's lambda owns this object; dropping the connection lets it be freed.
        QObject::disconnect(cancelHook);
        if (pause) pause->deleteLater();
        done(result);
    }

    void poll() {
        if (cancel.isCancelled()) return finish(ClientError(cancellation()));
        if (!context) return;
        // The pending request holds this reference, which keeps the wait alive until its reply
        // comes.
        auto self = shared_from_this();
        // The relay's protocol: the key is a query item of the status request.
        copy.get(
            QStringLiteral("prediction-status"), {{"apiKey", key}, {"job_id", job}}, context,
            [self](const ClientResult<QJsonValue>& reply) { self->heard(reply); }, cancel);
    }

    void heard(const ClientResult<QJsonValue>& reply) {
        if (!reply.ok()) return finish(reply.failure());
        const QJsonObject object = reply.value().toObject();
        // The provider's status outranks the relay's own: with "status" completed and
        // "replicate_status" processing, the job still counts as running.
        const QJsonValue replicate = object.value("replicate_status");
        const QString status =
            (replicate.isString() ? replicate : object.value("status")).toString().toLower();
        // Reported before the outcome is handled, so the final status reaches the callback as
        // well.
        if (progress) progress(textOf(status));
        if (status == u"succeeded" || status == u"completed") {
            if (auto address = ZentrikClient::firstURL(object.value("output")))
                return finish(*address);
            return finish(ClientError(
                Failure{QStringLiteral("The model finished but returned no file."), 0}));
        }
        if (status == u"failed" || status == u"canceled" || status == u"cancelled") {
            // A failed run may explain itself in "message", "detail" or "output", so those are
            // searched here too.
            const auto text = ZentrikClient::errorText(object, false);
            return finish(
                ClientError(Failure{text.value_or(QStringLiteral("The model run failed.")), 0}));
        }
        // Tested only after a poll that found the job unfinished, so a result that comes late is
        // still delivered, and the wait can outlast the timeout by a pause and a request.
        // pauseScale shortens both: at 0.01 a timeout of 60 is 600 ms and the first pause 20 ms.
        if (clock.elapsed() > timeout * copy.pauseScale * 1000)
            return finish(ClientError(Failure{
                QStringLiteral("The model is taking too long. Try again in a moment."), 0}));
        if (!context) return;
        // The context is the timer's parent, so when it is destroyed the timer goes with it and no
        // poll follows.
        pause = new QTimer(context);
        pause->setSingleShot(true);
        pause->setTimerType(Qt::PreciseTimer);
        auto self = shared_from_this();
        QObject::connect(pause, &QTimer::timeout, pause, [self] {
            // deleteLater, because this runs inside the timer's own signal. The pointer is cleared
            // before poll, so that a cancel from here on is left to the request.
            self->pause->deleteLater();
            self->pause = nullptr;
            self->delay = self->delay < 3.5 ? self->delay + 0.5 : 4;
            self->poll();
        });
        pause->start(int(std::lround(delay * copy.pauseScale * 1000)));
    }

    // A status not listed here is shown in its own words.
    static QString textOf(const QString& status) {
        if (status == u"starting") return QStringLiteral("Starting the model…");
        if (status == u"processing") return QStringLiteral("Generating…");
        if (status.isEmpty() || status == u"in_progress") return QStringLiteral("Queued…");
        return status;
    }
};

void ZentrikClient::wait(const QString& apiKey, const QString& job, double timeout,
                         Progress progress, QObject* context, Then<QString> done,
                         CancelToken cancel) const {
    auto wait = std::make_shared<JobWait>();
    wait->copy = *this;
    wait->key = apiKey;
    wait->job = job;
    wait->timeout = timeout;
    wait->progress = std::move(progress);
    wait->done = std::move(done);
    wait->cancel = cancel;
    wait->context = context;
    // The time of the first request counts towards the timeout as well.
    wait->clock.start();
    // A cancel during a pause ends the wait at once; one during a poll ends it through the
    // poll's own cancellation.
    wait->cancelHook = cancel.onCancel(context, [wait] {
        if (wait->pause) wait->finish(ClientError(cancellation()));
    });
    // The first poll comes without a pause. With a token that is already cancelled, `done` runs
    // before wait returns.
    wait->poll();
}

namespace {

const QString unopenable = QStringLiteral("The model returned an address that can't be opened.");

// Takes what follows the first comma and ignores the type before it: "data:image/png;base64,QUJD"
// gives the three bytes "ABC". Nothing means the address is not of this kind or has no comma;
// webURL then refuses the latter.
std::optional<QByteArray> dataOf(const QString& address) {
    if (!address.startsWith(QStringLiteral("data:"))) return std::nullopt;
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(address.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Only web addresses are fetched: a relay must not make Kelvane read a local file.
std::optional<QUrl> webURL(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

Failure downloadRefused(int status) {
    return Failure{QStringLiteral("The result couldn't be downloaded (HTTP %1).").arg(status),
                   status};
}

}  // namespace

void ZentrikClient::download(const QString& address, QObject* context, Then<QByteArray> done,
                             CancelToken cancel, qint64 maxBytes) const {
    // Needs no network, so `done` runs before download returns.
    if (auto bytes = dataOf(address)) return done(*bytes);
    const auto url = webURL(address);
    if (!url) return done(ClientError(Failure{unopenable, 0}));
    HttpRequest request;
    request.url = *url;
    request.maxBytes = maxBytes;
    Http::data(
        request, context,
        [done = std::move(done)](const HttpResult& result) {
            if (!result.ok()) return done(ClientError(result.failure()));
            const int status = result.value().response.status;
            // An ok result only means that an answer came; the body of a 404 must not pass for the
            // picture.
            if (!succeeded(status)) return done(ClientError(downloadRefused(status)));
            done(result.value().body);
        },
        cancel);
}

void ZentrikClient::downloadTo(const QString& address, const QString& path, QObject* context,
                               Then<::Done> done, CancelToken cancel, qint64 maxBytes) const {
    // QSaveFile writes to a temporary file and moves it into place on commit, so a file already at
    // the path stays as it was until the whole result is there. It is shared because the transfer
    // and the callback outlive this call.
    auto file = std::make_shared<QSaveFile>(path);
    auto unwritable = [file] {
        // The error text is read when this is called, so it describes the step that has just
        // failed.
        return ClientError(
            Failure{QStringLiteral("Couldn't save the file: %1").arg(file->errorString()), 0});
    };
    if (!file->open(QIODevice::WriteOnly)) return done(unwritable());
    if (auto bytes = dataOf(address)) {
        // A short write counts as a failure, as when the disk is full.
        if (file->write(*bytes) != bytes->size() || !file->commit()) return done(unwritable());
        return done(::Done{});
    }
    const auto url = webURL(address);
    if (!url) {
        file->cancelWriting();
        return done(ClientError(Failure{unopenable, 0}));
    }
    HttpRequest request;
    request.url = *url;
    request.maxBytes = maxBytes;
    request.deadline = 3600;  // two gigabytes take a while on a slow line
    Http::save(
        request, file, context,
        [file, unwritable, done = std::move(done)](const HttpResult& result) {
            // Neither half a file nor an error page may replace what is at the path, so the
            // writing is dropped before the failure is reported.
            if (!result.ok() || !succeeded(result.value().response.status)) {
                file->cancelWriting();
                if (!result.ok()) return done(ClientError(result.failure()));
                return done(ClientError(downloadRefused(result.value().response.status)));
            }
            // Success is told only after the commit, when the file is in place under its name.
            if (!file->commit()) return done(unwritable());
            done(::Done{});
        },
        cancel);
}

void ZentrikClient::balance(const QString& apiKey, QObject* context,
                            Then<std::optional<double>> done, CancelToken cancel) const {
    get(
        QStringLiteral("balance"), {{"apiKey", apiKey}}, context,
        [done = std::move(done)](const ClientResult<QJsonValue>& reply) {
            if (!reply.ok()) return done(reply.failure());
            const QJsonValue balance = reply.value().toObject().value("balance");
            // Stays empty when the field is missing or not a number; the request still counts as
            // successful, and the caller has to handle an unknown amount.
            std::optional<double> amount;
            if (balance.isDouble()) amount = balance.toDouble();
            if (balance.isString()) {
                bool ok = false;
                const double parsed = balance.toString().trimmed().toDouble(&ok);
                if (ok && std::isfinite(parsed)) amount = parsed;
            }
            done(amount);
        },
        cancel);
}

Result<QJsonValue> ZentrikClient::read(const HttpReply& reply, const QString& service) {
    const int status = reply.response.status;
    const auto json = parseJson(reply.body);
    // The error field is read whatever the status, since a reply with status 200 can still carry
    // one.
    const auto error = json ? errorText(*json, true) : std::nullopt;
    if (succeeded(status) && json && !error) return *json;
    if (error) return Failure{*error, status};
    const QString body = utf8(reply.body).value_or(QString());
    // A short body, such as "Bad gateway", is shown as it is; anything from 300 characters up,
    // such as a whole web page, gives way to a sentence of our own.
    if (!body.isEmpty() && body.size() < 300) return Failure{body, status};
    if (succeeded(status)) return Failure{unreadable(reply.body, service), status};
    return Failure{QStringLiteral("%1 answered HTTP %2.").arg(service).arg(status), status};
}

namespace {

std::optional<QString> fullErrorText(const QJsonValue& reply, bool onlyErrorFields) {
    if (!reply.isObject()) return std::nullopt;
    const QJsonObject object = reply.toObject();
    const QJsonValue error = object.value("error");
    // A blank error counts as none, and the search goes on.
    if (error.isString() && !isBlank(error.toString())) return error.toString();
    if (error.isObject()) {
        // {"error": {"message": "No credit"}} gives "No credit"; without a message the whole
        // object is shown as JSON.
        const QJsonValue message = error.toObject().value("message");
        return message.isString() ? message.toString() : compact(error);
    }
    if (onlyErrorFields) return std::nullopt;
    // The first of these that is a string is taken, even when it is empty.
    for (const char* key : {"message", "detail", "output"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString()) return value.toString();
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> ZentrikClient::errorText(const QJsonValue& reply, bool onlyErrorFields) {
    const auto text = fullErrorText(reply, onlyErrorFields);
    return text ? std::optional(briefly(*text)) : std::nullopt;
}

std::optional<QString> ZentrikClient::answer(const QJsonValue& reply, int depth) {
    // Bounds the recursion, since each unpacked string or followed field goes one deeper.
    if (depth > 3) return std::nullopt;
    if (reply.isString()) {
        const QString text = trimmedOfSpaces(reply.toString());
        // A bare string is not taken for an answer; only one that holds a JSON object is opened.
        if (!text.startsWith(u'{')) return std::nullopt;
        const auto parsed = parseJson(text.toUtf8());
        return parsed ? answer(*parsed, depth + 1) : std::nullopt;
    }
    if (!reply.isObject()) return std::nullopt;
    const QJsonObject object = reply.toObject();
    const QJsonArray choices = object.value("choices").toArray();
    const QJsonValue message =
        choices.isEmpty() ? QJsonValue() : choices.first().toObject().value("message");
    if (message.isObject()) {
        const QString text = contentText(message.toObject().value("content")).trimmed();
        // Once a message is found it decides: if it is empty there is no answer, and the fields
        // below are not tried.
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    // A "prediction" string holding {"output": {"choices": …}} is read at depth 1, its object at 2
    // and the output at 3, the deepest level allowed.
    for (const char* key : {"prediction", "output", "data", "result"})
        if (auto found = answer(object.value(QLatin1String(key)), depth + 1)) return found;
    return std::nullopt;
}

std::optional<QString> ZentrikClient::firstURL(const QJsonValue& value) {
    return firstURLAt(value, 0);
}

QString ZentrikClient::friendly(const ClientError& error) {
    const auto* refused = std::get_if<Failure>(&error);
    const auto* transport = std::get_if<HttpFailure>(&error);
    // Relies on the error being one of these two kinds, so that one pointer is set.
    const QString text = refused ? refused->message : transport->message;
    const QString t = text.toLower();
    // Transport failures have no status; 0 matches none of the tests below, which leaves their
    // wording to decide.
    const int status = refused ? refused->status : 0;
    const QString site = ZentrikClient::site();
    if (status == 402 || t.contains(u"insufficient balance"))
        return QStringLiteral("Your Zentrik balance is empty. Top up at %1/billing.").arg(site);
    // The provider keys come before the general 401 below; otherwise a missing Replicate or
    // OpenRouter key could be blamed on the Zentrik key.
    if (t.contains(u"replicate") && t.contains(u"key"))
        return QStringLiteral(
                   "Add your Replicate token under Connected Provider Credentials at %1/api_keys.")
            .arg(site);
    if (t.contains(u"openrouter") && t.contains(u"key"))
        return QStringLiteral(
                   "Add your OpenRouter key under Connected Provider Credentials at %1/api_keys.")
            .arg(site);
    if (t.contains(u"not a valid model") || t.contains(u"no endpoints found"))
        return QStringLiteral(
            "OpenRouter doesn't know that model, or it can't read images. Pick another in "
            "Settings.");
    if (status == 401 || t.contains(u"unauthorized") || t.contains(u"invalid api key"))
        return QStringLiteral("Zentrik didn't accept the API key. Check it in Settings.");
    // An answer that is too large or a file that can't be written is no connection trouble, so
    // those two keep their own message.
    if (transport && transport->fault != HttpFault::tooLarge &&
        transport->fault != HttpFault::cannotWrite)
        return QStringLiteral("Couldn't reach Zentrik. Check your internet connection.");
    return text;
}

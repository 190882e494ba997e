/*
 * Sends a chat straight to a server of the user's own and turns the reply into text or a failure.
 * chat asks problem first, so settings that fail its check never cause a request. Replies are read
 * by the same functions as the relay's, ZentrikClient::read and answer, with this server's name
 * put into their messages. friendly then words a failure for the user.
 */
#include "core/ai/OpenAIChat.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

// The key is trimmed once here, so one made of white space counts as no key and no Authorization
// header is sent. The model is trimmed where it is used.
OpenAIChat::OpenAIChat(QUrl base, QString model, QString apiKey)
    : base_(std::move(base)), model_(std::move(model)), key_(std::move(apiKey).trimmed()) {}

QUrl OpenAIChat::endpoint() const {
    // Only the path changes, so a query in the base address is kept. "/v1" and "/v1/" both become
    // "/v1/chat/completions", and an empty path becomes "/chat/completions".
    QUrl url = base_;
    QString path = url.path();
    if (path.endsWith(QStringLiteral("/chat/completions"))) return url;
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + QStringLiteral("chat/completions"));
    return url;
}

QString OpenAIChat::server() const {
    // port() is -1 when the address names none; the name then shows the host alone.
    const QString host = base_.port() > 0
                             ? QStringLiteral("%1:%2").arg(base_.host()).arg(base_.port())
                             : base_.host();
    return QStringLiteral("the chat server at %1").arg(host);
}

QString OpenAIChat::who() const {
    return QStringLiteral("%1 through %2").arg(model_.trimmed(), server());
}

// Reports the first trouble found, in the order address, model, key; nothing means the settings
// can be used.
std::optional<QString> OpenAIChat::problem() const {
    const QString scheme = base_.scheme().toLower();
    if (!base_.isValid() || (scheme != u"http" && scheme != u"https") || base_.host().isEmpty())
        return QStringLiteral(
            "The chat server's address isn't a web address. Check it in Settings.");
    if (model_.trimmed().isEmpty())
        return QStringLiteral("Choose the chat server's model in Settings.");
    const QHostAddress address(base_.host());
    const bool local =
        base_.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
        address.isLoopback();
    // A key sent in the clear to another computer can be read by anyone on the way.
    if (!key_.isEmpty() && scheme == u"http" && !local)
        return QStringLiteral(
            "The chat server's address must start with https:// to send it your key.");
    return std::nullopt;
}

void OpenAIChat::chat(const QJsonArray& messages, QObject* context,
                      ZentrikClient::Then<QString> done, CancelToken cancel) const {
    // Here `done` runs before chat returns. Status 0 marks a failure that has no HTTP status.
    if (auto why = problem()) return done(ClientError(Failure{*why, 0}));
    HttpRequest request;
    request.url = endpoint();
    request.method = "POST";
    request.timeout = 120;
    request.maxBytes = ZentrikClient::maxAnswerBytes;
    request.headers = {{"Content-Type", "application/json"},
                       {"User-Agent", ZentrikClient::userAgent()}};
    if (!key_.isEmpty()) request.headers.append({"Authorization", "Bearer " + key_.toUtf8()});
    request.body =
        QJsonDocument(
            QJsonObject{{"model", model_.trimmed()}, {"messages", messages}, {"max_tokens", 1500}})
            .toJson(QJsonDocument::Compact);
    // The callback takes a copy of the name and not `this`, so this object may be gone when the
    // reply comes.
    const QString service = server();
    Http::data(
        request, context,
        [done = std::move(done), service](const HttpResult& result) {
            // Three ways to fail, in turn: no answer at all, an answer that is an error or
            // unreadable, and a readable one without text.
            if (!result.ok()) return done(ClientError(result.failure()));
            const Result<QJsonValue> read = ZentrikClient::read(result.value(), service);
            if (!read.ok()) return done(ClientError(read.failure()));
            if (auto text = ZentrikClient::answer(read.value())) return done(*text);
            done(ClientError(Failure{
                QStringLiteral("The model didn't answer. Try again, or pick another model in "
                               "Settings."),
                0}));
        },
        cancel);
}

QString OpenAIChat::friendly(const ClientError& error) const {
    const QString who = server();
    // Transport failures are settled in this block; the std::get below relies on that.
    if (const auto* transport = std::get_if<HttpFailure>(&error)) {
        switch (transport->fault) {
            case HttpFault::cannotConnect:
                return QStringLiteral(
                           "Couldn't reach %1. Check that it is running and its "
                           "address in Settings.")
                    .arg(who);
            case HttpFault::timedOut:
                return QStringLiteral("%1 took too long to answer. Try again in a moment.")
                    .arg(who.at(0).toUpper() + who.mid(1));
            default:
                return transport->message;
        }
    }
    const auto& refused = std::get<Failure>(error);
    const QString t = refused.message.toLower();
    // server() is never empty, so its first letter can be raised: "the chat server at" becomes
    // "The chat server at".
    const QString capital = who.at(0).toUpper() + who.mid(1);
    // The wording is checked as well as the status, so a server that answers 400 with "Incorrect
    // API key provided" still gets the sentence about the key.
    if (refused.status == 401 || refused.status == 403 || t.contains(u"unauthorized") ||
        t.contains(u"invalid api key") || t.contains(u"incorrect api key"))
        return QStringLiteral("%1 didn't accept the API key. Check it in Settings.").arg(capital);
    if (refused.status == 404)
        return QStringLiteral(
                   "%1 doesn't know that model, or has no chat at that address. Check "
                   "both in Settings.")
            .arg(capital);
    return refused.message;
}

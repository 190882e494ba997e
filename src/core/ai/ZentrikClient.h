#pragma once

#include "core/net/CancelToken.h"
#include "core/net/ClientError.h"
#include "core/net/Http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// The client of Zentrik, the relay that forwards chats to chat models and pictures to image and
// video models, paid for with the user's own key. Each operation calls `done` once, on the main
// thread, unless `context` is gone first; cancelling `cancel` ends it at once with a cancellation.
//
// The relay's protocol carries the key in POST bodies and, for GET requests, as the query item
// "apiKey". The key is never logged and never put into an error.
class ZentrikClient {
public:
    // `base`: the relay's API origin; the build's (KELVANE_RELAY_BASE) unless given.
    explicit ZentrikClient(QUrl base = {});
    const QUrl& base() const { return base_; }
    static QString site();  // the relay's web site, named in sentences (KELVANE_RELAY_SITE)

    template <class T>
    using Then = std::function<void(const ClientResult<T>&)>;
    using Progress = std::function<void(const QString&)>;

    // The model's reply to the chat.
    void chat(const QString& apiKey, const QString& model, const QJsonArray& messages,
              QObject* context, Then<QString> done, CancelToken cancel = {}) const;
    // Starts an edit or video job; gives its id.
    void submit(const QString& apiKey, const QString& model, const QJsonObject& input,
                QObject* context, Then<QString> done, CancelToken cancel = {}) const;
    // Polls the job until it has a result and gives the result's address (an http(s) address or
    // a data URI); `progress` hears a short status text after every poll.
    void wait(const QString& apiKey, const QString& job, double timeout, Progress progress,
              QObject* context, Then<QString> done, CancelToken cancel = {}) const;
    // The bytes at a result address (at most `maxBytes`); a data URI is decoded here.
    void download(const QString& address, QObject* context, Then<QByteArray> done,
                  CancelToken cancel = {}, qint64 maxBytes = qint64(256) << 20) const;
    // The same, streamed into the file at `path` (written beside it, then renamed; nothing is
    // left there when it fails), for videos.
    void downloadTo(const QString& address, const QString& path, QObject* context,
                    Then<::Done> done, CancelToken cancel = {},
                    qint64 maxBytes = qint64(2) << 30) const;
    // What is left on the user's account, when the relay says.
    void balance(const QString& apiKey, QObject* context, Then<std::optional<double>> done,
                 CancelToken cancel = {}) const;

    // Pauses between polls and the wait's deadline are in units of this many seconds.
    double pauseScale = 1;

    // Reading replies.
    // The reply as JSON (an object or an array) when its status is a success and it carries no
    // error; else the error, named after `service`.
    static Result<QJsonValue> read(const HttpReply& reply,
                                   const QString& service = QStringLiteral("Zentrik"));
    static std::optional<QString> answer(const QJsonValue& reply, int depth = 0);
    static std::optional<QString> firstURL(const QJsonValue& value);
    static std::optional<QString> errorText(const QJsonValue& reply, bool onlyErrorFields);
    // One sentence for the user about any failure of this client.
    static QString friendly(const ClientError& error);

    static QByteArray userAgent();
    // The longest reply to a question or a job's start (an answer is at most 1500 tokens).
    static constexpr qint64 maxAnswerBytes = 1 << 20;

private:
    struct JobWait;
    QUrl endpoint(const QString& path) const;
    void post(const QString& path, const QJsonObject& body, QObject* context, Then<QJsonValue> done,
              const CancelToken& cancel) const;
    void get(const QString& path, const QList<std::pair<QString, QString>>& query, QObject* context,
             Then<QJsonValue> done, const CancelToken& cancel) const;

    QUrl base_;
};

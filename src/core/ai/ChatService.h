#pragma once

#include "core/ai/ZentrikClient.h"

#include <QJsonArray>
#include <QString>

// Something that answers a chat about a screenshot: the relay with the user's key, or a chat
// server of the user's own. The Ask AI window talks to whichever the settings choose.
class ChatService {
public:
    virtual ~ChatService() = default;
    // Who answers, for the status line: "Claude Sonnet 5.5 through Zentrik".
    virtual QString who() const = 0;
    // What each message costs, when the service says; empty otherwise.
    virtual QString price() const { return {}; }
    // The reply to the messages; `done` runs once on the main thread unless `context` is gone.
    virtual void chat(const QJsonArray& messages, QObject* context,
                      ZentrikClient::Then<QString> done, CancelToken cancel = {}) const = 0;
    // One sentence for the user about a failure of `chat`.
    virtual QString friendly(const ClientError& error) const = 0;
};

// The relay's chat, with a model of its catalog or any id the relay knows.
class ZentrikChat : public ChatService {
public:
    ZentrikChat(ZentrikClient client, QString apiKey, QString model)
        : client_(std::move(client)), key_(std::move(apiKey)), model_(std::move(model)) {}
    QString who() const override;
    QString price() const override {
        return QStringLiteral("each message costs $0.02 plus the model's price");
    }
    void chat(const QJsonArray& messages, QObject* context, ZentrikClient::Then<QString> done,
              CancelToken cancel = {}) const override {
        client_.chat(key_, model_, messages, context, std::move(done), std::move(cancel));
    }
    QString friendly(const ClientError& error) const override {
        return ZentrikClient::friendly(error);
    }

private:
    ZentrikClient client_;
    QString key_, model_;
};

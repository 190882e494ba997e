#pragma once

#include "core/ai/ChatService.h"

#include <QUrl>

// A chat server that speaks the OpenAI chat-completions protocol: a local model server or a
// hosted one. The messages are the relay's (an image part carries the screenshot as a data URI);
// the key, when there is one, goes in a bearer header.
class OpenAIChat : public ChatService {
public:
    // `base`: the server's API address ("http://localhost:11434/v1"); "chat/completions" is
    // appended unless the address already ends with it.
    OpenAIChat(QUrl base, QString model, QString apiKey = {});

    QString who() const override;
    void chat(const QJsonArray& messages, QObject* context, ZentrikClient::Then<QString> done,
              CancelToken cancel = {}) const override;
    QString friendly(const ClientError& error) const override;

    // Why the address cannot be used, if it cannot: it must be http or https with a host, and a
    // key is only sent over https or to this computer.
    std::optional<QString> problem() const;
    QUrl endpoint() const;

private:
    QString server() const;  // "the chat server at localhost:11434"

    QUrl base_;
    QString model_, key_;
};

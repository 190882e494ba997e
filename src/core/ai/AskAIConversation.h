#pragma once

#include "core/net/ClientError.h"

#include <QJsonArray>
#include <QString>

#include <functional>

// The history of one Ask AI conversation in the chat format of the relay: the system message,
// then the questions and answers. The screenshot travels once, in the first question.
class AskAIConversation {
public:
    explicit AskAIConversation(QString imageURI);

    static const QString systemPrompt;

    const QString& imageURI() const { return imageURI_; }
    const QJsonArray& messages() const { return messages_; }

    using Reply = std::function<void(const ClientResult<QString>&)>;
    // Sends the whole history followed by the question; `reply` gets what came back.
    using Send = std::function<void(const QJsonArray& messages, Reply reply)>;

    // Asks `question` through `send`. The question and its answer join the history only when an
    // answer comes; a failure leaves the history as it was, so the question can be asked again.
    // An answer that arrives after the history was rewound or asked again is passed on but
    // not recorded. The conversation must outlive the reply: its owner is the context of the
    // request that `send` makes.
    void ask(const QString& question, const Send& send, Reply done);

    // Drops the index-th question (counting from 0) and everything after it; nothing when there
    // are not that many.
    void rewind(int index);

    // A Markdown answer as plain text: no headings' hashes, fences, emphasis or back-quotes,
    // bullets as "•", indents of at most six spaces.
    static QString plain(const QString& text);

private:
    QString imageURI_;
    QJsonArray messages_;
    quint64 revision_ = 0;  // changes whenever the history is asked or rewound
};

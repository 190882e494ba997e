#pragma once

#include "core/ai/AskAIConversation.h"
#include "app/ai/ChatSetup.h"
#include "core/net/CancelToken.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// One Ask AI conversation as the window shows it: the bubbles, the input field's text, whether a
// question is on its way, the status line and which bubble was just copied. Main thread only;
// every change emits changed().
class AskAIChat : public QObject {
    Q_OBJECT
public:
    struct Message {
        QUuid id = QUuid::createUuid();
        bool mine = false;  // the user's question
        QString text;
        bool error = false;
        bool answered = false;  // (questions) part of the conversation's history
        bool operator==(const Message&) const = default;
    };

    // `provider` gives the chat service for each question (the settings' one unless given).
    explicit AskAIChat(QImage image, ChatSetup::Provider provider = ChatSetup::fromSettings,
                       QObject* parent = nullptr);
    ~AskAIChat() override;

    const QImage& image() const { return image_; }
    const QList<Message>& messages() const { return messages_; }
    const QString& input() const { return input_; }
    bool busy() const { return busy_; }
    const QString& status() const { return status_; }
    std::optional<QUuid> copied() const { return copied_; }
    const AskAIConversation& conversation() const { return conversation_; }
    // The index of the last question, if there is one.
    std::optional<qsizetype> lastQuestion() const;
    // Whether bubble `index` offers Edit (a question) or Retry / Try again (an answer or error).
    bool offersEdit(qsizetype index) const;
    bool offersRetry(qsizetype index) const;

    void setInput(const QString& text);
    // Asks the text (trimmed; nothing when empty or while busy).
    void ask(const QString& text);
    // Stops the question on its way: its bubble goes and its text returns to the input.
    void stop();
    // Takes the last question back into the input to be changed.
    void editLast();
    // Sends the last question again.
    void retry();
    // Puts a bubble's text on the clipboard; copied() names it for 1.4 seconds.
    void copy(const Message& message);
    // For pictures of the window: an answered question and its answer, outside the history.
    void show(const QString& question, const QString& answer);

    int copiedMs = 1400;

signals:
    void changed();

private:
    void answered(const QUuid& question, const QString& reply, const QString& priceNote);
    void stopped(const QUuid& question, const QString& text);
    void removeFrom(qsizetype index);
    qsizetype indexOf(const QUuid& id) const;
    void finish();

    QImage image_;
    ChatSetup::Provider provider_;
    AskAIConversation conversation_;
    QList<Message> messages_;
    QString input_;
    bool busy_ = false;
    QString status_;
    std::optional<QUuid> copied_;
    std::optional<CancelToken> task_;
};

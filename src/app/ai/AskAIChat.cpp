/*
 * Runs a question-and-answer chat about one picture, keeping two records in step: messages_, the
 * bubbles on screen, and conversation_, the history the requests are built from. ask() sets busy_,
 * gets a service from the provider, adds the question's bubble and hands the request to the
 * conversation. The reply ends in answered(), stopped() or an error bubble, and then in finish().
 * Taking a question back goes through removeFrom(), which shortens both records together.
 */
#include "app/ai/AskAIChat.h"

#include "core/ai/AICatalog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace {

const QString stoppedText =
    QStringLiteral("Stopped. Your question is back in the box to change or send again.");

}  // namespace

// conversation_ reads the member image_, as the parameter has been moved from by then; image_ must
// therefore stay declared before it.
AskAIChat::AskAIChat(QImage image, ChatSetup::Provider provider, QObject* parent)
    : QObject(parent),
      image_(std::move(image)),
      provider_(std::move(provider)),
      conversation_(AICatalog::dataURI(image_, 1600)),
      status_(ChatSetup::describe() + QStringLiteral(" · change it in Settings")) {}

// The question on its way goes with the chat: its request belongs to the chat and is aborted
// unheard when the chat goes, so no bubble or status changes while the window closes.
AskAIChat::~AskAIChat() = default;

// Searches from the end. With no messages i starts at -1, and the result is empty.
std::optional<qsizetype> AskAIChat::lastQuestion() const {
    for (qsizetype i = messages_.size() - 1; i >= 0; --i)
        if (messages_[i].mine) return i;
    return std::nullopt;
}

bool AskAIChat::offersEdit(qsizetype index) const {
    return !busy_ && lastQuestion() == index;
}

// Only the bubble at the very end qualifies. With question, answer, question, answer at 0 to 3,
// Retry is offered at 3 and Edit at 2.
bool AskAIChat::offersRetry(qsizetype index) const {
    const auto last = lastQuestion();
    return !busy_ && last && index > *last && index == messages_.size() - 1 &&
           !messages_[index].mine;
}

// Gives -1 when the bubble is gone. Replies look their question up by id, because an index could
// have shifted while they were on the way.
qsizetype AskAIChat::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < messages_.size(); ++i)
        if (messages_[i].id == id) return i;
    return -1;
}

void AskAIChat::setInput(const QString& text) {
    if (input_ == text) return;
    input_ = text;
    emit changed();
}

void AskAIChat::ask(const QString& text) {
    const QString q = text.trimmed();
    if (q.isEmpty() || busy_) return;
    busy_ = true;  // from here on: one question at a time, even while the key is read
    const CancelToken cancel;
    // The member is for stop(); the callbacks hold their own copies, which stay valid after
    // finish() resets it.
    task_ = cancel;
    emit changed();
    provider_(this, [this, q, cancel](Result<ChatSetup::Service> service) {
        // Stopped before a bubble was added, so the input still holds what it did and only busy_
        // has to end.
        if (cancel.isCancelled()) return finish();
        if (!service.ok()) {
            status_ = service.failure().message;  // the question stays in the box
            return finish();
        }
        input_.clear();
        Message question{QUuid::createUuid(), true, q, false, false};
        const QUuid id = question.id;
        messages_.append(question);
        emit changed();
        const ChatSetup::Service chat = service.value();
        conversation_.ask(
            q,
            [this, chat, cancel](const QJsonArray& messages, AskAIConversation::Reply reply) {
                chat->chat(messages, this, std::move(reply), cancel);
            },
            [this, id, q, chat, cancel](const ClientResult<QString>& reply) {
                // The token is checked before the reply, so an answer that arrives after Stop is
                // dropped as well.
                if (cancel.isCancelled() || (!reply.ok() && isCancellation(reply.failure())))
                    stopped(id, q);
                else if (reply.ok())
                    answered(id, reply.value(),
                             chat->price().isEmpty()
                                 ? chat->who()
                                 : chat->who() + QStringLiteral(" · ") + chat->price());
                else
                    messages_.append(Message{QUuid::createUuid(), false,
                                             chat->friendly(reply.failure()), true, false});
                finish();
            });
    });
}

void AskAIChat::answered(const QUuid& question, const QString& reply, const QString& statusText) {
    if (const qsizetype i = indexOf(question); i >= 0) messages_[i].answered = true;
    messages_.append(
        Message{QUuid::createUuid(), false, AskAIConversation::plain(reply), false, false});
    status_ = statusText;
}

void AskAIChat::stopped(const QUuid& question, const QString& text) {
    if (const qsizetype i = indexOf(question); i >= 0) removeFrom(i);
    input_ = text;
    status_ = stoppedText;
}

// Every way out of a started ask() ends here, and this one changed() also announces what
// answered() or stopped() altered.
void AskAIChat::finish() {
    busy_ = false;
    task_.reset();
    emit changed();
}

// Only signals the token. busy_ stays true until the pending callback notices it and calls
// finish().
void AskAIChat::stop() {
    if (task_) task_->cancel();
}

// The history is cut by the number of answered questions, not by bubbles. With an answered
// question at 0, a failed one at 2 and a new one at 4, removing from 4 rewinds to 1.
void AskAIChat::removeFrom(qsizetype index) {
    int answeredBefore = 0;
    for (qsizetype i = 0; i < index; ++i)
        if (messages_[i].mine && messages_[i].answered) ++answeredBefore;
    conversation_.rewind(answeredBefore);
    messages_.remove(index, messages_.size() - index);
}

void AskAIChat::editLast() {
    const auto last = lastQuestion();
    if (busy_ || !last) return;
    input_ = messages_[*last].text;
    removeFrom(*last);
    status_ = QStringLiteral("Change your question and press Return to send it again.");
    emit changed();
}

void AskAIChat::retry() {
    const auto last = lastQuestion();
    if (busy_ || !last) return;
    // A copy, since removeFrom() deletes the message it comes from.
    const QString text = messages_[*last].text;
    removeFrom(*last);
    emit changed();
    ask(text);
}

void AskAIChat::copy(const Message& message) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(message.text);
    copied_ = message.id;
    emit changed();
    QTimer::singleShot(copiedMs, this, [this, id = message.id] {
        // Another bubble may have been copied since. With A copied at 0 ms and B at 1000 ms, A's
        // timer finds B at 1400 ms and leaves the mark alone.
        if (copied_ != id) return;
        copied_.reset();
        emit changed();
    });
}

// Sends no request and leaves the status as it is. The answer passes through plain() like a real
// reply, so its bubble reads the same.
void AskAIChat::show(const QString& question, const QString& answer) {
    messages_.append(Message{QUuid::createUuid(), true, question, false, true});
    messages_.append(
        Message{QUuid::createUuid(), false, AskAIConversation::plain(answer), false, false});
    emit changed();
}

/*
 * Builds each request from the recorded history plus the new question, and records both only when
 * a good answer is back. The system message stays first for the life of the object. ask and rewind
 * share revision_, which tells a late reply whether the history it was asked from is still the
 * current one. plain stands apart and touches no state.
 */
#include "core/ai/AskAIConversation.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

// Asks for plain text; plain() still strips the Markdown a model writes anyway.
const QString AskAIConversation::systemPrompt = QStringLiteral(
    "You are the assistant inside Kelvane, a screenshot app. The user took a screenshot and is "
    "asking about it. Answer from what the screenshot shows; say so when something can't be seen "
    "or read. Be clear and concise. Write plain text with short paragraphs or simple '-' lists; "
    "don't use tables or headings.");

AskAIConversation::AskAIConversation(QString imageURI) : imageURI_(std::move(imageURI)) {
    messages_.append(QJsonObject{{"role", "system"}, {"content", systemPrompt}});
}

void AskAIConversation::ask(const QString& question, const Send& send, Reply done) {
    QJsonObject user{{"role", "user"}};
    // Only the system message is there, so this is the first question and it carries the picture.
    // After rewind(0) this holds again, and the picture is sent anew.
    if (messages_.size() == 1) {
        user.insert("content",
                    QJsonArray{QJsonObject{{"type", "text"}, {"text", question}},
                               QJsonObject{{"type", "image_url"},
                                           {"image_url", QJsonObject{{"url", imageURI_}}}}});
    } else {
        user.insert("content", question);
    }
    QJsonArray outgoing = messages_;
    outgoing.append(user);
    // Two questions asked in a row get revisions 1 and 2; the reply to the first then no longer
    // matches and is not recorded.
    const quint64 revision = ++revision_;
    send(outgoing,
         [this, revision, outgoing, done = std::move(done)](const ClientResult<QString>& reply) {
             if (reply.ok() && revision == revision_) {
                 // Replacing the whole history is right only because the revision matched. It
                 // happens before `done`, which may read messages() or ask again.
                 messages_ = outgoing;
                 messages_.append(QJsonObject{{"role", "assistant"}, {"content", reply.value()}});
             }
             done(reply);
         });
}

void AskAIConversation::rewind(int index) {
    int users = 0;
    for (qsizetype i = 1; i < messages_.size(); ++i) {
        if (messages_[i].toObject().value("role").toString() != u"user") continue;
        // With system, question, answer, question, answer, index 1 matches at i = 3 and three
        // messages stay.
        if (users++ == index) {
            while (messages_.size() > i) messages_.removeLast();
            // An answer still on its way must not bring the dropped messages back.
            ++revision_;
            return;
        }
    }
}

QString AskAIConversation::plain(const QString& text) {
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList out;
    for (QString line : normalised.split(u'\n')) {
        line.remove(trailing);
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ') ++indent;
        QString body = line.mid(indent);
        // Only the fence lines go; the code between them stays.
        if (body.startsWith(QStringLiteral("```"))) continue;
        if (body.startsWith(u'#')) {
            qsizetype start = 0;
            while (start < body.size() && body[start] == u'#') ++start;
            while (start < body.size() && body[start] == u' ') ++start;
            body = body.mid(start);
        }
        if (body.startsWith(QStringLiteral("- ")) || body.startsWith(QStringLiteral("* ")) ||
            body.startsWith(QStringLiteral("+ "))) {
            body = QStringLiteral("• ") + body.mid(2);
        }
        body.remove(QStringLiteral("**"));
        body.remove(QStringLiteral("__"));
        body.remove(u'`');
        out.append(QString(std::min<qsizetype>(indent, 6), u' ') + body);
    }
    return out.join(u'\n').trimmed();
}

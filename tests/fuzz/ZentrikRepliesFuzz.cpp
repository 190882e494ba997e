// Replies of the relay and of the providers behind it, as any bytes: reading them, digging for the
// answer, the result address and the error, and turning answers into plain text.
#include "core/ai/AskAIConversation.h"
#include "core/ai/ZentrikClient.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    HttpReply reply;
    reply.response.status = size ? 100 + data[0] % 500 : 0;
    reply.body = bytes;
    const Result<QJsonValue> read = ZentrikClient::read(reply);
    if (read.ok())
        check(read.value().isObject() || read.value().isArray());
    else
        check(!read.failure().message.isEmpty());

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue value =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    for (const QJsonValue& v : {value, QJsonValue(QString::fromUtf8(bytes))}) {
        if (auto answer = ZentrikClient::answer(v)) check(!answer->isEmpty());
        if (auto address = ZentrikClient::firstURL(v))
            check(address->startsWith(QStringLiteral("http")) ||
                  address->startsWith(QStringLiteral("data:")));
        (void)ZentrikClient::errorText(v, true);
        (void)ZentrikClient::errorText(v, false);
    }
    const QString text = AskAIConversation::plain(QString::fromUtf8(bytes));
    check(!text.contains(u'`'));
    (void)ZentrikClient::friendly(ClientError(Failure{QString::fromUtf8(bytes), 401}));
    return 0;
}

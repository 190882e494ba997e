// Any bytes as a file host's answer and as the stored recent-uploads list: what is taken keeps
// its promises (an acceptable link, a key in the fragment), and nothing else is.
#include "core/uploads/Kuvari.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray key(32, '\x5a');
    const Result<Upload> read = Kuvari::read(bytes, key);
    if (read.ok()) {
        const QString link = read->url;
        check(link.endsWith(u'#' + Kuvari::base64URL(key)));
        const QUrl url(link.section(u'#', 0, 0), QUrl::StrictMode);
        check(url.scheme() == u"https" || url.host() == u"localhost" || url.host() == u"127.0.0.1");
        check(read->expires.isValid());
        for (const QChar c : read->deleteToken + read->id) check(c > u' ' && c != QChar(0x7f));
    }
    for (const int status : {0, 429, 500}) {
        const Failure error = Kuvari::error(bytes, status);
        check(error.status == status && !error.message.isEmpty());
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    const QList<Upload> list = Upload::decodeList(bytes, now);
    for (const Upload& upload : list) check(upload.expires > now);
    check(Upload::decodeList(Upload::encodeList(list), now).size() ==
          std::min<qsizetype>(list.size(), Upload::maxRecent));
    return 0;
}

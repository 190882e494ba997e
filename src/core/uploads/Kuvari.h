#pragma once

#include "core/net/ClientError.h"
#include "core/uploads/Upload.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

class QObject;

// The file host client: sends a finished screenshot and gets an expiring link back. By default the
// picture is sealed here first (AES-256-GCM, a fresh key per upload) and the key travels only in
// the link's fragment, which browsers never send to the host. Deletes go to the host that issued
// the link. Operations answer once, on the main thread.
class Kuvari {
public:
    struct Lifetime {
        const char* key;  // what the settings keep
        const char* label;
        int hours;
    };
    static constexpr std::array<Lifetime, 3> lifetimes{
        {{"1h", "1 hour", 1}, {"12h", "12 hours", 12}, {"24h", "24 hours", 24}}};
    // The hours of a lifetime key; 24 for any key not in the table.
    static int hours(const QString& key);

    static constexpr int keyBytes = 32;
    static constexpr int sealOverhead = 28;  // nonce before, tag after
    static constexpr double uploadTimeout = 90;
    static constexpr double deleteTimeout = 60;
    static constexpr qint64 maxReplyBytes = 1 << 20;

    // `server` is the host's origin; the build settings' unless given.
    explicit Kuvari(QString server = {});

    template <class T>
    using Then = std::function<void(const ClientResult<T>&)>;
    void upload(const QByteArray& png, int lifetimeHours, bool encrypt, const QString& appVersion,
                QObject* context, Then<Upload> done) const;
    // A link that is not an address asks nothing and succeeds; so does a file already gone.
    void remove(const Upload& upload, QObject* context, Then<::Done> done) const;

    // The sealed form: 12-byte nonce, ciphertext, 16-byte tag; nothing when the key is not 32
    // bytes or the cipher fails.
    static std::optional<QByteArray> encrypt(const QByteArray& data, const QByteArray& key);
    static std::optional<QByteArray> newKey();
    // URL-safe Base64 without padding: 43 characters for a key.
    static QString base64URL(const QByteArray& data);
    // The error an unsuccessful answer stands for.
    static Failure error(const QByteArray& body, int status);
    // The upload an answer describes, with the key (if any) in the link's fragment.
    static Result<Upload> read(const QByteArray& body, const QByteArray& key);
    // The name messages give the file host in use ("share.kelvane.app answered 500.").
    static QString hostName();

    // Where a link can be shared: each pattern's "{0}" is the link, percent-encoded.
    struct ShareTarget {
        const char* name;
        const char* pattern;
    };
    static constexpr std::array<ShareTarget, 6> shareTargets{{
        {"X (Twitter)", "https://x.com/intent/tweet?url={0}"},
        {"Facebook", "https://www.facebook.com/sharer/sharer.php?u={0}"},
        {"Reddit", "https://www.reddit.com/submit?url={0}"},
        {"Pinterest", "https://www.pinterest.com/pin/create/button/?url={0}&media={0}"},
        {"VK", "https://vk.com/share.php?url={0}"},
        {"Email", "mailto:?subject=Screenshot&body={0}"},
    }};
    // The target's address for a link: everything but letters, digits and "-._~" encoded, "#"
    // included, so an encrypted link's key arrives whole. Nothing when it is not an address.
    static std::optional<QUrl> shareURL(const ShareTarget& target, const QString& link);
    // The similar-image search for a picture at `link`.
    static std::optional<QUrl> lensURL(const QString& link);

private:
    QString server_;
};

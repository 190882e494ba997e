/*
 * Hands reads and writes of the AI services' keys to the secret store it owns. Both directions go
 * through the same trimming, so a blank key counts as none whether it comes from the store or from
 * a caller. Without a store the callback runs before the call returns: a read gives nothing, a
 * write gives a failure.
 */
#include "app/base/Keychain.h"

#include "core/base/BuildSettings.h"

#include <QPointer>

namespace {

// Becomes null by itself when its keychain is destroyed; the next one constructed then takes the
// place, but one made while the first still lives never does.
QPointer<Keychain> currentKeychain;

std::optional<QString> trimmed(const std::optional<QString>& key) {
    if (!key) return std::nullopt;
    const QString text = key->trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

}  // namespace

Keychain::Keychain(std::unique_ptr<SecretStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    if (!currentKeychain) currentKeychain = this;
}

Keychain::~Keychain() = default;

Keychain* Keychain::shared() {
    return currentKeychain;
}

QString Keychain::service() {
    return BuildSettings::identifier() + QStringLiteral(".zentrik");
}

QString Keychain::account(Item item) {
    return item == Item::zentrikKey ? QStringLiteral("Zentrik API key")
                                    : QStringLiteral("OpenAI-compatible API key");
}

void Keychain::read(Item item, QObject* context, SecretStore::Read done) {
    if (!store_) return done(std::nullopt);
    store_->read(service(), account(item), context,
                 [done = std::move(done)](std::optional<QString> key) { done(trimmed(key)); });
}

void Keychain::write(Item item, const std::optional<QString>& key, QObject* context,
                     SecretStore::Written done) {
    if (!store_) return done(Failure{SecretStore::noKeyring, 0});
    store_->write(service(), account(item), trimmed(key), context, std::move(done));
}

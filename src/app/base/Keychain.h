#pragma once

#include "platform/SecretStore.h"

#include <QObject>

#include <memory>

// The keys of the AI services in the user's keyring. Each lives as one item of the service
// "<identifier>.zentrik": the relay's key under the account "Zentrik API key", a chat server's
// key under "OpenAI-compatible API key". Keys are read afresh whenever a feature starts.
class Keychain : public QObject {
    Q_OBJECT
public:
    explicit Keychain(std::unique_ptr<SecretStore> store, QObject* parent = nullptr);
    ~Keychain() override;

    // The application's keychain; null when none is running.
    static Keychain* shared();

    enum class Item { zentrikKey, chatServerKey };
    static QString service();
    static QString account(Item item);

    // The key, trimmed of spaces and line breaks; nothing when none is stored (or it is blank).
    void read(Item item, QObject* context, SecretStore::Read done);
    // Stores the key trimmed; a blank key (or none) deletes the item.
    void write(Item item, const std::optional<QString>& key, QObject* context,
               SecretStore::Written done);

    void zentrikKey(QObject* context, SecretStore::Read done) {
        read(Item::zentrikKey, context, std::move(done));
    }
    void setZentrikKey(const std::optional<QString>& key, QObject* context,
                       SecretStore::Written done) {
        write(Item::zentrikKey, key, context, std::move(done));
    }

private:
    std::unique_ptr<SecretStore> store_;
};

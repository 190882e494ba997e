#pragma once

#include "platform/SecretStore.h"

// The freedesktop Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC …) through
// QtKeychain, with its plain-file fallback switched off.
class QtKeychainStore : public SecretStore {
public:
    void read(const QString& service, const QString& account, QObject* context, Read done) override;
    void write(const QString& service, const QString& account, const std::optional<QString>& text,
               QObject* context, Written done) override;
};

#pragma once

#include "core/base/Result.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

// Secrets of this user kept by the desktop's keyring, one text per service and account. Answers
// come on the main thread, unless `context` is gone first. Nothing here ever falls back to a
// plain file.
class SecretStore {
public:
    // What a write says when no keyring answers.
    static inline const QString noKeyring =
        QStringLiteral("No keyring is available, so the key can't be saved.");

    virtual ~SecretStore() = default;

    // The stored text; nothing when there is none, or no keyring answers.
    using Read = std::function<void(std::optional<QString>)>;
    virtual void read(const QString& service, const QString& account, QObject* context,
                      Read done) = 0;

    // Stores `text`, or deletes the item when there is none. Fails with a sentence the settings
    // window can show.
    using Written = std::function<void(Status)>;
    virtual void write(const QString& service, const QString& account,
                       const std::optional<QString>& text, QObject* context, Written done) = 0;
};

#pragma once

#include "core/ai/ChatService.h"
#include "core/base/Result.h"

#include <QObject>

#include <functional>
#include <memory>

// The chat service the settings choose, read afresh for every question: the relay with the
// user's Zentrik key and chat model, or the user's own chat server with its optional key.
namespace ChatSetup {

using Service = std::shared_ptr<const ChatService>;
using Ready = std::function<void(Result<Service>)>;
// Gives the service, or the sentence to show when it cannot be used (no key for the relay, an
// unusable chat-server address). `done` runs on the main thread unless `context` is gone.
using Provider = std::function<void(QObject* context, Ready done)>;

void fromSettings(QObject* context, Ready done);

// Who answers by the settings, before any key is read: "Claude Sonnet 5.5 through Zentrik".
QString describe();

// Whether asking can start at all: the relay needs a key in the keyring, a chat server does not.
// `done` gets true when it can.
void canStart(QObject* context, std::function<void(bool)> done);

inline const QString addKeyFirst = QStringLiteral("Add your Zentrik API key in Settings first.");

}  // namespace ChatSetup

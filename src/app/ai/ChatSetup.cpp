/*
 * Turns the current settings into a chat service, with the key read through the keychain and the
 * result handed to a callback. Each function branches on the provider in the same way, so a new
 * provider needs a case in all three.
 */
#include "app/ai/ChatSetup.h"

#include "app/base/Keychain.h"
#include "app/base/Settings.h"
#include "core/ai/OpenAIChat.h"

namespace ChatSetup {

namespace {

std::shared_ptr<OpenAIChat> chatServer(const QString& key) {
    return std::make_shared<OpenAIChat>(QUrl(Settings::string(Settings::AiChatServer).trimmed()),
                                        Settings::string(Settings::AiChatServerModel), key);
}

// Without a shared keychain, done gets no key and runs before this returns, so callers must be
// ready for both an immediate and a later answer.
void readKey(Keychain::Item item, QObject* context,
             std::function<void(std::optional<QString>)> done) {
    if (Keychain* keychain = Keychain::shared())
        return keychain->read(item, context, std::move(done));
    done(std::nullopt);
}

}  // namespace

void fromSettings(QObject* context, Ready done) {
    if (Settings::chatProvider() == Settings::ChatProvider::openAICompatible) {
        readKey(Keychain::Item::chatServerKey, context,
                [done = std::move(done)](std::optional<QString> key) {
                    // The key is optional here: a missing one becomes an empty string, and
                    // problem() decides whether the service can be used.
                    auto service = chatServer(key.value_or(QString()));
                    if (auto problem = service->problem()) return done(Failure{*problem});
                    done(Service(std::move(service)));
                });
        return;
    }
    readKey(Keychain::Item::zentrikKey, context,
            [done = std::move(done)](std::optional<QString> key) {
                if (!key) return done(Failure{addKeyFirst});
                done(Service(
                    std::make_shared<ZentrikChat>(ZentrikClient(), *key, Settings::aiChatModel())));
            });
}

QString describe() {
    if (Settings::chatProvider() == Settings::ChatProvider::openAICompatible)
        return chatServer({})->who();
    return ZentrikChat(ZentrikClient(), {}, Settings::aiChatModel()).who();
}

void canStart(QObject* context, std::function<void(bool)> done) {
    // Answers before returning, and does not check the server's address; a problem there comes up
    // in fromSettings.
    if (Settings::chatProvider() == Settings::ChatProvider::openAICompatible) return done(true);
    readKey(Keychain::Item::zentrikKey, context,
            [done = std::move(done)](std::optional<QString> key) { done(key.has_value()); });
}

}  // namespace ChatSetup

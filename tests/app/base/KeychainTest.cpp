// The keys in a real keyring: run by tests/support/with-keyring inside a private D-Bus session
// with an unlocked gnome-keyring-daemon (the Keyring tests), or on a bus where no Secret Service
// can start (the NoKeyring tests).
#include "app/base/Keychain.h"

#include "Wait.h"
#include "app/settings/SettingsView.h"
#include "platform/keyring/QtKeychainStore.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Keys {
    Keychain keychain{std::make_unique<QtKeychainStore>()};
    QObject context;

    std::optional<QString> read(Keychain::Item item) {
        std::optional<std::optional<QString>> answer;
        keychain.read(item, &context, [&](std::optional<QString> key) { answer = key; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(std::nullopt);
    }
    Status write(Keychain::Item item, const std::optional<QString>& key) {
        std::optional<Status> answer;
        keychain.write(item, key, &context, [&](Status status) { answer = status; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(Failure{"no answer"});
    }
};

// Every file under the home folder that holds `text` as it is.
QStringList filesHolding(const QByteArray& text) {
    QStringList found;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found.append(file.fileName());
    }
    return found;
}

const auto zentrik = Keychain::Item::zentrikKey;
const auto chatServer = Keychain::Item::chatServerKey;

}  // namespace

TEST(Keyring, StoresTrimmedKeysAndDeletesOnBlank) {
    Keys keys;
    EXPECT_EQ(keys.read(zentrik), std::nullopt);
    ASSERT_TRUE(keys.write(zentrik, QStringLiteral("  zk-secret-4711 \n")).ok());
    EXPECT_EQ(keys.read(zentrik), "zk-secret-4711");
    EXPECT_EQ(keys.read(chatServer), std::nullopt);  // an account of its own

    ASSERT_TRUE(keys.write(chatServer, QStringLiteral("sk-local")).ok());
    ASSERT_TRUE(keys.write(zentrik, QStringLiteral("zk-second")).ok());
    EXPECT_EQ(keys.read(zentrik), "zk-second");
    EXPECT_EQ(keys.read(chatServer), "sk-local");

    ASSERT_TRUE(keys.write(zentrik, QStringLiteral(" \t\n")).ok());
    EXPECT_EQ(keys.read(zentrik), std::nullopt);
    ASSERT_TRUE(keys.write(zentrik, std::nullopt).ok());  // nothing stored: still fine
    EXPECT_EQ(keys.read(chatServer), "sk-local");
    ASSERT_TRUE(keys.write(chatServer, QString()).ok());
    EXPECT_EQ(keys.read(chatServer), std::nullopt);

    // The keyring keeps secrets encrypted: no file of this user holds the key in the clear.
    ASSERT_TRUE(keys.write(zentrik, QStringLiteral("zk-plain-check-93")).ok());
    EXPECT_TRUE(filesHolding("zk-plain-check-93").isEmpty())
        << filesHolding("zk-plain-check-93").join(' ').toStdString();
}

TEST(NoKeyring, ReadsNothingAndRefusesToWrite) {
    Keys keys;
    EXPECT_EQ(keys.read(zentrik), std::nullopt);
    const Status written = keys.write(zentrik, QStringLiteral("zk-nowhere"));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().message, "No keyring is available, so the key can't be saved.");
    EXPECT_TRUE(filesHolding("zk-nowhere").isEmpty());  // never a plain file instead
}

TEST(Keyring, TheSettingsKeyFieldSavesAndRemovesTheKey) {
    Keys keys;
    const auto field = [](SettingsView& view, const QString& placeholder = "Zentrik API key") {
        for (QLineEdit* edit : view.findChildren<QLineEdit*>())
            if (edit->placeholderText() == placeholder) return edit;
        return static_cast<QLineEdit*>(nullptr);
    };
    {
        SettingsView view({});
        QTest::keyClicks(field(view), QStringLiteral("zk-typed"));
        EXPECT_TRUE(waitFor([&] { return view.keyStatus() == u"Saved in your Keyring."; }, 10000));
        QTest::keyClicks(field(view, "Only if the server asks for one"), QStringLiteral("sk-own"));
        EXPECT_TRUE(waitFor([&] { return keys.read(chatServer) == u"sk-own"; }, 10000));
    }
    EXPECT_EQ(keys.read(zentrik), "zk-typed");
    // A new window shows the stored key (masked), and clearing it removes it.
    SettingsView again({});
    ASSERT_TRUE(waitFor([&] { return field(again)->text() == u"zk-typed"; }, 10000));
    EXPECT_EQ(again.keyStatus(), "Saved in your Keyring.");
    field(again)->selectAll();
    QTest::keyClick(field(again), Qt::Key_Backspace);
    EXPECT_TRUE(waitFor([&] { return again.keyStatus() == u"No key saved yet."; }, 10000));
    EXPECT_EQ(keys.read(zentrik), std::nullopt);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Uploads from the application against a real file host on 127.0.0.1: the messages, the link on
// the clipboard, the recent list and its menu, sharing, search and deleting.
#include "app/uploads/Uploads.h"

#include "../../host/TestHost.h"
#include "HttpTestServer.h"
#include "Wait.h"
#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/base/Windows.h"
#include "app/uploads/ShareView.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Each test has a host of its own, reached through an environment variable, while the clipboard,
// settings, opener and message panel are static and outlive the test. SetUp therefore resets what
// the tests read, and TearDown puts back the server and closes the windows.
class UploadsTest : public ::testing::Test {
protected:
    TestHost host;
    // Read while the fixture is constructed, before SetUp overwrites the variable.
    QByteArray savedServer = qgetenv("KELVANE_UPLOAD_SERVER");
    QList<QUrl> opened;
    QImage picture{QSize(64, 48), QImage::Format_RGB32};

    void SetUp() override {
        host.setNow(QDateTime::currentDateTimeUtc());
        qputenv("KELVANE_UPLOAD_SERVER", host.url({}).toUtf8());
        // An empty recent list and no stored lifetime: the tests count records from zero and
        // expect 24 hours unless they choose otherwise.
        Settings::set(Settings::Uploads, QVariant());
        Settings::set(Settings::UploadLifetime, QVariant());
        Uploads::setOpener([this](const QUrl& address) { opened << address; });
        picture.fill(Qt::darkCyan);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        qputenv("KELVANE_UPLOAD_SERVER", savedServer);
        // The recorder set in SetUp captures this fixture, so it has to be replaced before the
        // fixture is destroyed.
        Uploads::setOpener({});
        for (const auto& window : Windows::open())
            if (window) window->close();
    }
    // Empty when there is no panel, which send() also takes as no longer uploading.
    QString hud() const { return HUD::panel() ? HUD::panel()->accessibleName() : QString(); }
    // Sends and waits for the message that ends it.
    QString send(Uploads::Kind kind) {
        // The wait relies on the "Uploading" message being up when Uploads::send returns;
        // otherwise it would end at once on an older text. The result of the wait is ignored,
        // because after a timeout the text returned still begins with "Uploading" and fails the
        // caller's comparison.
        Uploads::send(picture, kind, 2);
        waitFor([&] { return !hud().startsWith(QStringLiteral("Uploading")); }, 10000);
        return hud();
    }
    static QStringList titles(QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) out << action->text();
        return out;
    }
};

}  // namespace

TEST_F(UploadsTest, ALinkIsCopiedListedAndSaysHowLongItLasts) {
    // The last setting is not a lifetime the application knows, and it gives the same 24 hours as
    // no setting at all.
    const struct {
        QVariant setting;
        const char* message;
        int hours;
    } cases[] = {{QStringLiteral("1h"), "Link copied · deletes in 1 hour", 1},
                 {QStringLiteral("12h"), "Link copied · deletes in 12 hours", 12},
                 {QStringLiteral("forever"), "Link copied · deletes in 24 hours", 24}};
    for (const auto& c : cases) {
        Settings::set(Settings::UploadLifetime, c.setting);
        EXPECT_EQ(send(Uploads::Kind::link), c.message);
        const QList<Upload> recent = Uploads::recent();
        ASSERT_FALSE(recent.isEmpty());
        // The newest upload comes first, so on the third pass this is the 24-hour link and not the
        // 1-hour one.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), recent.first().url);
        EXPECT_TRUE(recent.first().url.contains(u'#')) << "sealed, with its key";
        // Whole-number division: 43200 seconds give 12, but 43199 would give 11, so an expiry even
        // one second short fails.
        EXPECT_EQ(host.now().secsTo(recent.first().expires) / 3600, c.hours);
    }
    EXPECT_EQ(Uploads::recent().size(), 3);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UploadsTest, SearchIsPlainBriefAndUnlisted) {
    // Called directly, since the send() helper would wait until the message checked next was gone.
    Uploads::send(picture, Uploads::Kind::search, 2);
    EXPECT_EQ(hud(), "Uploading for the search…");
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_TRUE(Uploads::recent().isEmpty());
    // The opened address carries the link percent-encoded in its `url` parameter; decoding it
    // fully allows the comparison with the host's own address.
    const QString link = QUrlQuery(opened.first()).queryItemValue("url", QUrl::FullyDecoded);
    EXPECT_TRUE(link.startsWith(host.url("/f/"))) << link.toStdString();
    // A fragment is never sent to a server, so a search service could not use a key placed there;
    // the link has to work without one.
    EXPECT_FALSE(link.contains(u'#'));
    // The last part of the path is the id in the store. A search upload gets one hour, although
    // with no lifetime stored a link gets 24.
    EXPECT_EQ(host.store().find(link.section(u'/', -1), host.now())->expires,
              host.now().addSecs(3600));
}

TEST_F(UploadsTest, ShareCopiesTheLinkAndOpensTheTargets) {
    Uploads::send(picture, Uploads::Kind::share, 2);
    // Filled in by the wait condition below, whose assertion ends the test before a null view
    // could be used.
    ShareView* view = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& window : Windows::open())
                if (window && (view = window->findChild<ShareView*>())) return true;
            return false;
        },
        10000));
    EXPECT_EQ(view->window()->windowTitle(), "Share");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view->link());
    // Unlike a search upload, a shared one is listed.
    EXPECT_EQ(Uploads::recent().size(), 1);
    QStringList buttons;
    for (QPushButton* button : view->findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{"Copy", "X (Twitter)", "Facebook", "Reddit", "Pinterest", "VK",
                                    "Email"}));
    // The whole link, however the field shows it; and when it goes.
    EXPECT_EQ(view->findChild<QLineEdit*>("link")->text(), view->link());
    QStringList texts;
    for (QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join(u'\n').contains(u"it deletes itself in 24 h (tomorrow at "))
        << texts.join(u'\n').toStdString();
    // The last button is "Email", as the order checked above shows.
    view->findChildren<QPushButton*>().last()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    // The # of the link must be encoded inside the mailto address. Left bare, it would start that
    // address's own fragment and cut the key off the message.
    EXPECT_TRUE(opened[0].toString(QUrl::FullyEncoded).contains("%23")) << "the key goes along";
}

TEST_F(UploadsTest, AFailedUploadCopiesThePictureInstead) {
    // Replaces the address from SetUp, so the variable has to be read for each upload and not just
    // once. The test counts on nothing listening on port 1.
    qputenv("KELVANE_UPLOAD_SERVER", "http://127.0.0.1:1");
    EXPECT_EQ(send(Uploads::Kind::link),
              "Upload failed: Couldn't reach 127.0.0.1:1. Check your internet connection. "
              "The screenshot was copied instead.");
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasImage());
    // Decoded from the PNG bytes, to show that the clipboard holds the picture at its full pixel
    // size.
    EXPECT_EQ(QImage::fromData(copied->data("image/png")).size(), QSize(64, 48));
    EXPECT_TRUE(Uploads::recent().isEmpty());
}

// A file host that refuses is named in its own words, never in the relay's (a 401 is not about
// the relay's key, a 402 not about its balance).
TEST_F(UploadsTest, AHostsRefusalIsSaidInTheHostsWords) {
    for (const int status : {401, 402, 500}) {
        // A new server for each status, answering every request with an empty body, so the message
        // has only the number to report.
        HttpTestServer refusing([status](const HttpTestServer::Request&) {
            return HttpTestServer::response(status, {});
        });
        const QString server = refusing.url({});
        qputenv("KELVANE_UPLOAD_SERVER", server.toUtf8());
        const QString name = QUrl(server).host() + u':' + QString::number(QUrl(server).port());
        EXPECT_EQ(
            send(Uploads::Kind::link),
            QStringLiteral("Upload failed: %1 answered %2. The screenshot was copied instead.")
                .arg(name)
                .arg(status));
    }
}

TEST_F(UploadsTest, TheMenuListsTheNewestTwentyAndDeletesEarly) {
    QMenu menu;
    // With no records the menu is left untouched, without even the entry that otherwise precedes
    // "Recent Uploads".
    EXPECT_FALSE(Uploads::addMenu(&menu));
    EXPECT_TRUE(menu.actions().isEmpty()) << "no Recent Uploads at all";

    QList<Upload> uploads;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    // One live record more than the menu shows, followed by one that ran out an hour ago (3600 -
    // 7200 = -3600 seconds).
    for (int i = 0; i < 21; ++i)
        uploads << Upload{host.url(QStringLiteral("/f/%1").arg(i)), QString::number(i), "t", later};
    uploads << Upload{host.url("/f/old"), "old", "t", later.addSecs(-7200)};
    Uploads::setRecent(uploads);
    ASSERT_TRUE(Uploads::addMenu(&menu));
    EXPECT_EQ(titles(&menu), (QStringList{"", "Recent Uploads"}));
    QMenu* list = menu.actions()[1]->menu();
    EXPECT_EQ(list->actions().size(), 20);
    // Records kept before upload times were stored have none.
    EXPECT_EQ(list->actions()[0]->text(), "Link · deletes in 1 h");
    EXPECT_EQ(titles(list->actions()[0]->menu()), (QStringList{"Copy Link", "Open", "Delete Now"}));
    // Entry 0 belongs to /f/0, the first record given: the menu keeps the order of the list.
    list->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), host.url("/f/0"));
    EXPECT_EQ(hud(), "Link copied");
    list->actions()[0]->menu()->actions()[1]->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(host.url("/f/0"))});
}

// An upload is listed by when it was made and how long it has left, with a small picture of it
// that goes with its record.
TEST_F(UploadsTest, TheMenuSaysWhenAndShowsAPicture) {
    EXPECT_EQ(send(Uploads::Kind::link), "Link copied · deletes in 24 hours");
    const Upload made = Uploads::recent().first();
    // Taken once and used for both the menu text and the expected one, so a minute or midnight
    // passing between two readings cannot make them differ.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_LE(made.uploaded.secsTo(now), 60);
    EXPECT_EQ(Uploads::menuText(made, now), Upload::day(made.uploaded, now) + " · deletes in 24 h");
    EXPECT_TRUE(Uploads::menuText(made, now).startsWith("Today ") ||
                Uploads::menuText(made, now).startsWith("Yesterday "));  // just after midnight
    const QIcon icon = Uploads::menuIcon(made);
    ASSERT_FALSE(icon.isNull());
    // QIcon may return a pixmap smaller than asked for; 64 × 48 shows that the picture keeps its
    // shape and is not padded to a square.
    EXPECT_EQ(icon.pixmap(64, 64).size(), QSize(64, 48));
    // `made` is a copy that still has its id, so a null icon afterwards means the picture itself
    // is gone.
    Uploads::setRecent({});
    EXPECT_TRUE(Uploads::menuIcon(made).isNull()) << "the picture goes with the record";
}

TEST_F(UploadsTest, DeletingRemovesEveryRecordOfThatFile) {
    EXPECT_EQ(send(Uploads::Kind::link), "Link copied · deletes in 24 hours");
    const Upload made = Uploads::recent().first();
    // The same record twice: one delete on the host has to clear both.
    Uploads::setRecent({made, made});
    Uploads::remove(made);
    // The delete finishes later, so the list is only checked once the message reports it.
    ASSERT_TRUE(waitFor([&] { return hud().startsWith("Deleted from"); }, 10000));
    // The host in use is named, not the built-in one.
    EXPECT_EQ(hud(), "Deleted from " + QUrl(host.url({})).authority());
    EXPECT_TRUE(Uploads::recent().isEmpty());

    // A refused delete keeps the record.
    EXPECT_EQ(send(Uploads::Kind::link), "Link copied · deletes in 24 hours");
    Upload wrong = Uploads::recent().first();
    // The file is still on the host, so the refusal can only concern the token. The list gets the
    // altered record as well, to match the one being removed.
    wrong.deleteToken = QStringLiteral("not-it");
    Uploads::setRecent({wrong});
    Uploads::remove(wrong);
    ASSERT_TRUE(waitFor([&] { return hud().contains("wrong delete token"); }, 10000));
    EXPECT_EQ(Uploads::recent().size(), 1);
}

TEST_F(UploadsTest, APictureThatCannotBeEncodedIsCopiedWithTheReason) {
    // With a failure passed in there is nothing to upload, and the message is expected as soon as
    // the call returns, without a wait.
    Uploads::send(picture, Uploads::Kind::link, 2,
                  Failure{QStringLiteral("The picture could not be encoded as PNG.")});
    EXPECT_EQ(hud(),
              "Upload failed: The picture could not be encoded as PNG. The screenshot was copied "
              "instead.");
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasImage());
    EXPECT_EQ(QImage::fromData(copied->data("image/png")).size(), QSize(64, 48));
    EXPECT_TRUE(Uploads::recent().isEmpty());
}

TEST_F(UploadsTest, AVideoIsSealedListedAndRefusedWhenLargerThanTheHostTakes) {
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.webm");
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The explicit length keeps the first part at 4 bytes, so the file has 5004, the number used
    // for the stored size below.
    file.write(QByteArray("\x1a\x45\xdf\xa3", 4) + QByteArray(5000, 'v'));
    file.close();
    Uploads::sendVideo(clip, picture);
    ASSERT_TRUE(waitFor([&] { return !hud().startsWith(QStringLiteral("Uploading")); }, 10000));
    EXPECT_EQ(hud(), "Link copied · deletes in 24 hours");
    const QList<Upload> recent = Uploads::recent();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), recent.first().url);
    const auto stored = host.store().open(recent.first().id, host.now());
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored->facts.encrypted);
    EXPECT_EQ(stored->facts.size, 5004 + 28) << "the file, sealed: nonce and tag";

    // One byte over the host's own limit is refused before anything is read or sent.
    const QString large = folder.filePath("large.webm");
    QFile big(large);
    // Resizing gives the file its length without writing that much data.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(Uploads::largestVideo + 1));
    big.close();
    Uploads::sendVideo(large, picture);
    EXPECT_TRUE(hud().startsWith(u"Upload failed: the video is 51 MB")) << hud().toStdString();
    // Still just the first clip: the refused one left no record.
    EXPECT_EQ(Uploads::recent().size(), 1);
}

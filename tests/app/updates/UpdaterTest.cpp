// The updater against a release site on 127.0.0.1: checks, usage counting, and installs that
// replace a Kelvane.app folder of the test's own.
#include "app/updates/Updater.h"

#include "HttpTestServer.h"
#include "Wait.h"
#include "app/base/Settings.h"
#include "core/updates/Bundle.h"
#include "core/updates/UpdateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Made once per process and shared: manifests are signed with the private half and the updaters
// built here get the public half.
const Releases::KeyPair& signingKey() {
    static const Releases::KeyPair pair = *Releases::makeKeyPair();
    return pair;
}

// Creates missing parent folders and replaces an existing file. The file is made executable
// because the same helper writes the shell scripts that are later run.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A file that can't be opened gives a marker text, so a comparison doesn't mistake it for an empty
// file.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A program that answers --version as Kelvane's does.
QByteArray program(const QString& version) {
    // With any other argument the test in brackets fails, so the script prints nothing and exits
    // with status 1.
    return "#!/bin/sh\n[ \"$1\" = --version ] && echo \"Kelvane " + version.toUtf8() + "\"\n";
}

// A Kelvane.app folder at `parent` naming `version`, zipped.
QByteArray zippedBundle(const QString& parent, const QString& version,
                        const QString& name = Bundle::folderName,
                        const QByteArray& programText = {}) {
    // The last path component becomes the top folder in the archive; passing another name gives an
    // archive with the wrong layout. An empty programText means the well-behaved script for this
    // version.
    const QString app = parent + u'/' + name;
    put(app + QStringLiteral("/Info"), "version=" + version.toUtf8() + '\n');
    put(app + QStringLiteral("/bin/kelvane"),
        programText.isEmpty() ? program(version) : programText);
    const QString zip = parent + QStringLiteral("/release.zip");
    EXPECT_TRUE(UpdateArchive::zip(app, zip).ok());
    return read(zip);
}

// Builds a signed manifest with one file entry. A null sha256 means the archive's real checksum,
// and another key gives a manifest that the updater's public key doesn't match.
QByteArray manifest(const QString& version, const QByteArray& archive, const QString& sha256,
                    const QByteArray& key = signingKey().privatePEM) {
    const QJsonObject file{{"kind", "linux"},
                           {"name", "Kelvane-" + version + ".zip"},
                           {"sha256", sha256.isNull() ? Releases::sha256Hex(archive) : sha256},
                           {"size", double(archive.size())}};
    // The signature covers exactly these compact JSON bytes, so the same payload must be signed
    // and wrapped.
    const QByteArray payload = QJsonDocument(QJsonObject{{"product", "Kelvane"},
                                                         {"channel", "linux"},
                                                         {"version", version},
                                                         {"files", QJsonArray{file}}})
                                   .toJson(QJsonDocument::Compact);
    return Releases::manifest(payload, *Releases::sign(payload, key));
}

// Gives each test an installed 1.0.0 folder, a temporary folder, a local release site and an
// updater joined to both. A test sets the site's answers with offer(), runs check(), then perhaps
// install(), and reads the outcome from requests, told, relaunched and asides. The updater is
// declared last and so destroyed first, while the site and the lists its callbacks write to still
// exist.
class UpdaterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString bundle = dir.filePath(QStringLiteral("apps/Kelvane.app"));
    QString temp = dir.filePath(QStringLiteral("tmp"));
    QByteArray savedTemp = qgetenv("TMPDIR");
    // What the site answers, by path; "latest" is the manifest.
    std::map<QByteArray, QByteArray> answers;
    QList<HttpTestServer::Request> requests;
    // A request is recorded before its answer is looked up, so those ending in 404 count too. The
    // path includes the query, as the keys in answers do.
    HttpTestServer site{
        [this](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
            requests.append(request);
            const auto found = answers.find(request.path);
            if (found == answers.end()) return HttpTestServer::response(404, "no such page");
            return found->second;
        }};
    // The updater's clock. Tests move it by assigning to it, since the callback reads it at each
    // call.
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    QStringList told;
    QStringList relaunched;
    QStringList asides;  // the old folders kept beside the new ones
    std::unique_ptr<Updater> updater;

    // TMPDIR is changed before the updater is made, so that leftovers() looks where the updater
    // puts its files. The settings are reset because tests here change them and would otherwise
    // affect one another.
    void SetUp() override {
        QDir().mkpath(temp);
        qputenv("TMPDIR", temp.toUtf8());
        put(bundle + QStringLiteral("/Info"), "version=1.0.0\n");
        put(bundle + QStringLiteral("/bin/kelvane"), "program 1.0.0");
        for (const Settings::Key* key : {&Settings::UpdateMode, &Settings::CountUsage,
                                         &Settings::LastCountedDay, &Settings::InstallId})
            Settings::set(*key, QVariant());
        updater = make(bundle);
    }
    void TearDown() override { qputenv("TMPDIR", savedTemp); }

    // An empty server means the local site. No bundle path stands for a copy that doesn't run from
    // an app folder, and checkProgram lets a test put another helper in place.
    std::unique_ptr<Updater> make(std::optional<QString> bundlePath, QString server = {},
                                  const QString& checkProgram = KELVANE_UPDATE_CHECK) {
        if (server.isEmpty()) server = site.url(QStringLiteral("/"));
        return std::make_unique<Updater>(
            Updater::Setup{server, bundlePath, QStringLiteral("1.0.0"), QStringLiteral("linux"),
                           QString::fromUtf8(signingKey().publicPEM), [this] { return now; },
                           [this](const QString& text) { told << text; },
                           [this](const QString& path, const QString& aside) {
                               relaunched << path;
                               asides << aside;
                           },
                           checkProgram});
    }
    // Offers `version` with this archive; the manifest's checksum can be given.
    void offer(const QString& version, const QByteArray& archive, const QString& sha256 = {}) {
        answers["/v1/latest?channel=linux"] =
            HttpTestServer::response(200, manifest(version, archive, sha256));
        answers["/v1/download/" + version.toUtf8() + "/Kelvane-" + version.toUtf8() + ".zip"] =
            HttpTestServer::response(200, archive);
    }
    // Returns once the updater has called back, so callers can look at the results straight away.
    void check(bool manual) {
        bool finished = false;
        updater->check(manual, [&] { finished = true; });
        ASSERT_TRUE(waitFor([&] { return finished; }));
    }
    // True only when the relaunch callback was reached; a reported failure or ten seconds without
    // either gives false. An update must be available, and relaunched must still be empty, or the
    // wait would end at once.
    bool install() {
        bool failed = false;
        updater->install(*updater->available(), [&] { failed = true; });
        return waitFor([&] { return failed || !relaunched.isEmpty(); }, 10000) && !failed;
    }
    // Nothing of an update is left in the temporary folder or beside the installed one.
    QStringList leftovers() const {
        // Hidden entries are included. Beside the bundle only names containing "update" count, so
        // the old folder kept after a successful install is not reported here.
        return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) +
               QDir(dir.filePath(QStringLiteral("apps")))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                   .filter(QStringLiteral("update"));
    }
    // Needs at least one recorded request. The tests compare with an empty value when no
    // identifier should have been sent.
    QByteArray lastInstallHeader() const { return requests.last().header("X-Kelvane-Install"); }
};

}  // namespace

TEST_F(UpdaterTest, ModeOffSilencesScheduledChecksButNotManualOnes) {
    // The archive needn't be a real zip, as this test never downloads it.
    offer(QStringLiteral("9.9.9"), "zip");
    Settings::set(Settings::UpdateMode, QStringLiteral("off"));
    check(false);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(updater->available());

    check(true);
    // A single request shows that the scheduled check above sent nothing, not even late.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/v1/latest?channel=linux");
    EXPECT_EQ(requests[0].header("User-Agent"), "Kelvane/1.0.0");
    ASSERT_TRUE(updater->available());
    EXPECT_EQ(updater->available()->version, "9.9.9");
    EXPECT_EQ(told, QStringList{"Kelvane 9.9.9 is ready · Update from the tray menu"});

    // Any other mode is "notify": scheduled checks run.
    Settings::set(Settings::UpdateMode, QStringLiteral("sometimes"));
    check(false);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(UpdaterTest, TheInstallIdentifierGoesOutOncePerUTCDay) {
    // Nothing is offered, so the site answers 404 throughout this test until the server is
    // replaced.
    check(false);
    const QByteArray id = lastInstallHeader();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(Settings::string(Settings::LastCountedDay), "2026-12-16") << "a 404 still counts";
    EXPECT_TRUE(told.isEmpty()) << "no message for a 404";
    // Same day, second check: the request goes out without the identifier.
    check(true);
    EXPECT_EQ(lastInstallHeader(), "");
    EXPECT_TRUE(told.isEmpty()) << "no message for a 404, even when asked";

    // Only twelve hours and one second after the first check, but past midnight UTC, so it is the
    // calendar day that counts and not a span of 24 hours.
    now = QDateTime(QDate(2026, 12, 17), QTime(0, 0, 1), Qt::UTC);
    check(false);
    EXPECT_EQ(lastInstallHeader(), id) << "the same identifier the next day";

    // The clock is now at 18 December. With counting switched off, a new day alone doesn't send
    // the identifier.
    now = now.addDays(1);
    Settings::set(Settings::CountUsage, false);
    check(false);
    EXPECT_EQ(lastInstallHeader(), "");

    // A check that reaches no one does not count the day.
    Settings::set(Settings::CountUsage, true);
    // Nothing is expected to answer on port 1. The relaunch callback is left empty because no
    // install follows.
    updater =
        std::make_unique<Updater>(Updater::Setup{QStringLiteral("http://127.0.0.1:1/"),
                                                 bundle,
                                                 QStringLiteral("1.0.0"),
                                                 QStringLiteral("linux"),
                                                 QString::fromUtf8(signingKey().publicPEM),
                                                 [this] { return now; },
                                                 [this](const QString& text) { told << text; },
                                                 {},
                                                 QStringLiteral(KELVANE_UPDATE_CHECK)});
    check(true);
    // The clock says the 18th, yet the stored day is still the 17th, so the next check that gets
    // through can count the day.
    EXPECT_EQ(Settings::string(Settings::LastCountedDay), "2026-12-17");
    EXPECT_EQ(told, QStringList{"Couldn't check for updates."});
}

// The check runs in the helper program, so the TLS libraries never come into this process; a
// helper that cannot run or gives no whole answer is a check that did not reach the site.
TEST_F(UpdaterTest, TheCheckRunsApartAndAFailedHelperIsAFailedCheck) {
    // An https address makes the check take the TLS path, even though the connection itself fails.
    updater = make(bundle, QStringLiteral("https://127.0.0.1:1/"));
    check(true);
    EXPECT_EQ(told, QStringList{"Couldn't check for updates."});
    // This lists the files mapped into the running process, and a loaded Qt TLS plugin would show
    // up by its path.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/plugins/tls/")) << "Qt's TLS back end was loaded";

    offer(QStringLiteral("9.9.9"), "zip");
    const QString cut = dir.filePath(QStringLiteral("cut-answer"));
    // The answer claims the site was reached with status 200 but lacks the closing brace. Taking
    // it at its word would wrongly count the day.
    put(cut, "#!/bin/sh\nprintf '{\"reached\":true,\"status\":200'\n");
    // Three kinds of failure: a helper that can't be started, one that exits well but prints
    // nothing, and one whose answer is cut short.
    for (const QString& program :
         {QStringLiteral("/nonexistent/kelvane-update-check"), QStringLiteral("/bin/true"), cut}) {
        // The site has a valid offer, so only the helper stands in the way of finding an update.
        updater = make(bundle, {}, program);
        told.clear();
        check(true);
        EXPECT_EQ(told, QStringList{"Couldn't check for updates."}) << program.toStdString();
        EXPECT_FALSE(updater->available()) << program.toStdString();
        EXPECT_EQ(Settings::string(Settings::LastCountedDay), "") << program.toStdString();
    }
}

TEST_F(UpdaterTest, WhatTheSiteOffersDecidesWhatIsAvailable) {
    offer(QStringLiteral("9.9.9"), "zip");
    check(false);
    ASSERT_TRUE(updater->available());
    // The message about 9.9.9 being ready is dropped, so the next comparisons see only what
    // follows.
    told.clear();

    // Signed with another key: refused, and what was found before stays.
    answers["/v1/latest?channel=linux"] = HttpTestServer::response(
        200, manifest(QStringLiteral("9.9.10"), "zip", {}, Releases::makeKeyPair()->privatePEM));
    check(false);
    EXPECT_TRUE(told.isEmpty()) << "scheduled checks keep quiet";
    // The same refusal is spoken aloud when the user asked, and the list holds one message because
    // the scheduled check added none.
    check(true);
    EXPECT_EQ(told, QStringList{"Couldn't check for updates."});
    // 9.9.10 is newer than 9.9.9, so it is the signature and not the version that kept it out.
    EXPECT_EQ(updater->available()->version, "9.9.9");

    // A server error, like a bad signature, doesn't withdraw the release found earlier.
    answers["/v1/latest?channel=linux"] = HttpTestServer::response(500, "{}");
    check(true);
    EXPECT_EQ(updater->available()->version, "9.9.9");

    // A manifest is read up to its limit and refused past it.
    const QByteArray newer = manifest(QStringLiteral("9.9.11"), "zip", {});
    answers["/v1/latest?channel=linux"] =
        HttpTestServer::response(200, newer.leftJustified(Updater::maxManifestBytes + 1, ' '));
    told.clear();
    check(true);
    EXPECT_EQ(told, QStringList{"Couldn't check for updates."});
    EXPECT_EQ(updater->available()->version, "9.9.9");
    answers["/v1/latest?channel=linux"] =
        HttpTestServer::response(200, newer.leftJustified(Updater::maxManifestBytes, ' '));
    check(true);
    EXPECT_EQ(updater->available()->version, "9.9.11");

    // The site's release is the running one: nothing is available.
    told.clear();
    // "1.0" compares equal to the running "1.0.0", and this valid answer does clear the 9.9.11
    // found before, unlike the failed checks above.
    offer(QStringLiteral("1.0"), "zip");
    check(true);
    EXPECT_FALSE(updater->available());
    EXPECT_EQ(told, QStringList{"Kelvane 1.0.0 is the latest"});
}

TEST_F(UpdaterTest, AnInstallReplacesTheFolderAndStartsTheNewCopy) {
    const QByteArray archive = zippedBundle(dir.filePath(QStringLiteral("build")), "9.9.9");
    // The manifest's checksum in capitals still matches.
    offer(QStringLiteral("9.9.9"), archive, Releases::sha256Hex(archive).toUpper());
    check(true);
    ASSERT_TRUE(install());
    // The new copy is started from the same path as the old one.
    EXPECT_EQ(relaunched, QStringList{bundle});
    EXPECT_EQ(Bundle::version(bundle), "9.9.9");
    EXPECT_EQ(read(bundle + QStringLiteral("/bin/kelvane")), program("9.9.9"));
    // The executable permission has to survive both the zipping and the unpacking.
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/bin/kelvane")).isExecutable());
    // Nothing more is said once the download has begun; the relaunch is the only sign of success.
    EXPECT_EQ(told.last(), "Downloading Kelvane 9.9.9…");
    EXPECT_EQ(leftovers(), QStringList());
    // The old folder stays beside it until the new copy has come up.
    ASSERT_EQ(asides.size(), 1);
    // The folder handed to the relaunch callback is the previous installation, still complete
    // enough to name its version.
    EXPECT_EQ(Bundle::version(asides[0]), "1.0.0");
    EXPECT_EQ(QFileInfo(asides[0]).absolutePath(), QFileInfo(bundle).absolutePath());
    // With the old folder removed, the listing below shows that the install left no other folder
    // there.
    QDir(asides[0]).removeRecursively();
    EXPECT_EQ(
        QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList{"Kelvane.app"});
}

TEST_F(UpdaterTest, AFailedInstallLeavesTheRunningCopyAndNothingElse) {
    const QByteArray good = zippedBundle(dir.filePath(QStringLiteral("good")), "9.9.9");
    QByteArray tampered = good;
    // Flips one bit in the middle byte. The length stays the same, so the size in the manifest
    // still matches and only the checksum can tell.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    const QByteArray wrongTop =
        zippedBundle(dir.filePath(QStringLiteral("other")), "9.9.9", QStringLiteral("Other.app"));
    // Signed and whole, but its program is not the version promised, or does not run.
    const auto runs = [&](const char* folder, const QByteArray& text) {
        return zippedBundle(dir.filePath(QString::fromLatin1(folder)), "9.9.9", Bundle::folderName,
                            text);
    };
    // This program runs and exits well but prints something else, so the message quotes its
    // output.
    const QByteArray another = runs("another", "#!/bin/sh\necho 'sh 5.2'\n");
    // This one fails with its reason on standard error, and that text is what the message must
    // show.
    const QByteArray broken =
        runs("broken", "#!/bin/sh\necho 'cannot load the program' >&2\nexit 1\n");
    const QByteArray older = runs("older", program("9.9.8"));
    const QString download = QStringLiteral("/v1/download/9.9.9/Kelvane-9.9.9.zip");
    // Keeping the served bytes apart from the signed ones lets a case break the download while the
    // manifest stays valid. In the cut case the header announces the full size but half the bytes
    // follow; in the oversized case the header alone is over the limit, as the body is the
    // ordinary archive.
    const struct {
        const char* what;
        QByteArray served;     // the archive as downloaded
        QByteArray signedFor;  // the archive whose checksum the manifest carries
        QByteArray rawAnswer;  // or the site's whole answer to the download
        const char* message;
    } cases[] = {
        {"tampered",
         tampered,
         good,
         {},
         "The update failed: The download didn't match its checksum."},
        {"not Kelvane.app at the top",
         wrongTop,
         wrongTop,
         {},
         "The update failed: The update couldn't be unpacked."},
        {"not a zip",
         "garbage",
         "garbage",
         {},
         "The update failed: The update couldn't be unpacked."},
        {"another program",
         another,
         another,
         {},
         "The update failed: The new version didn't start (it said \"sh 5.2\" instead of "
         "Kelvane 9.9.9)."},
        {"a program that fails",
         broken,
         broken,
         {},
         "The update failed: The new version didn't start (cannot load the program)."},
        {"an older version",
         older,
         older,
         {},
         "The update failed: The new version didn't start (it said \"Kelvane 9.9.8\" instead "
         "of Kelvane 9.9.9)."},
        {"404",
         {},
         good,
         HttpTestServer::response(404, "gone"),
         "The update failed: The update server answered with status 404."},
        {"500",
         {},
         good,
         HttpTestServer::response(500, "oops"),
         "The update failed: The update server answered with status 500."},
        {"cut half-way",
         {},
         good,
         "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(good.size()) + "\r\n\r\n" +
             good.left(good.size() / 2),
         "The update failed: Couldn't reach the update server."},
        {"announced as larger than an update can be",
         {},
         good,
         "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(Updater::maxArchiveBytes + 1) +
             "\r\n\r\n" + good,
         "The update failed: The download is larger than an update can be."},
    };
    for (const auto& c : cases) {
        offer(QStringLiteral("9.9.9"), c.signedFor);
        // Must come after offer(), which has just stored the signed archive at this address. The
        // manifest keeps the checksum and size of signedFor.
        answers[download.toUtf8()] =
            c.rawAnswer.isEmpty() ? HttpTestServer::response(200, c.served) : c.rawAnswer;
        // Emptied for each case because the messages are checked by position below.
        told.clear();
        check(true);
        ASSERT_TRUE(updater->available()) << c.what;
        EXPECT_FALSE(install()) << c.what;
        // The check says the release is ready, the install says it is downloading, and the third
        // message is the failure. value() gives an empty string if there is none, so a missing
        // message fails the comparison instead of reading past the end.
        EXPECT_EQ(told.value(2), c.message) << c.what;
        EXPECT_TRUE(relaunched.isEmpty()) << c.what;
        // The installed folder must still be the old version after each failure, which also lets
        // the next case start from the same state.
        EXPECT_EQ(Bundle::version(bundle), "1.0.0") << c.what;
        EXPECT_EQ(leftovers(), QStringList()) << c.what;
        EXPECT_TRUE(updater->available()) << c.what << ": the menu still offers it";
    }
}

TEST_F(UpdaterTest, OneInstallAtATimeAndNoneOutsideAnAppFolder) {
    const QByteArray archive = zippedBundle(dir.filePath(QStringLiteral("build")), "9.9.9");
    offer(QStringLiteral("9.9.9"), archive);
    check(true);
    // A copy, because the updater that found the release is replaced further down.
    const Release release = *updater->available();
    updater->install(release);
    // Called before the first install has had a chance to finish, so it must be turned away at
    // once.
    updater->install(release);
    EXPECT_EQ(told.last(), "An update is already being installed.");
    ASSERT_TRUE(waitFor([&] { return !relaunched.isEmpty(); }, 10000));
    // Counted by path, as the list also holds the manifest request.
    const auto downloads = std::count_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.path.startsWith("/v1/download/");
    });
    EXPECT_EQ(downloads, 1);

    // Run from anywhere else (a package, the build tree), the update item does nothing.
    updater = make(std::nullopt);
    requests.clear();
    told.clear();
    bool returned = false;
    updater->install(release, [&] { returned = true; });
    // Checked without waiting: the callback has to run before install() returns.
    EXPECT_TRUE(returned);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(UpdaterTest, AutomaticModeInstallsWhatAScheduledCheckFinds) {
    const QByteArray archive = zippedBundle(dir.filePath(QStringLiteral("build")), "9.9.9");
    offer(QStringLiteral("9.9.9"), archive);
    Settings::set(Settings::UpdateMode, QStringLiteral("automatic"));
    // Called directly because the end that matters here is the relaunch, not the end of the check.
    updater->check(false);
    ASSERT_TRUE(waitFor([&] { return !relaunched.isEmpty(); }, 10000));
    EXPECT_EQ(Bundle::version(bundle), "9.9.9");
    // In this mode the message pointing to the tray menu is left out, and the download is the only
    // thing announced.
    EXPECT_EQ(told, QStringList{"Downloading Kelvane 9.9.9…"});
}

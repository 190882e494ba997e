// Updating a Kelvane.app folder from the tray menu: a copy of the built program at 1.0.0, a
// release site on 127.0.0.1 offering 9.9.9 made and signed with the release tool.
#include "HttpTestServer.h"
#include "Kelvane.h"
#include "core/updates/Bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace {

// The processes whose program is exactly this file.
QList<qint64> runningFrom(const QString& program) {
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == program)
            pids << pid;
    }
    return pids;
}

QByteArray output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

void setVersion(const QString& bundle, const QByteArray& version) {
    QFile info(bundle + QStringLiteral("/Info"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write("name=Kelvane\nversion=" + version + '\n');
}

class UpdateEndToEnd : public EndToEnd {
protected:
    XServer x;
    QTemporaryDir work;
    QString installed = work.filePath(QStringLiteral("apps/Kelvane.app"));
    QString temp = work.filePath(QStringLiteral("tmp"));
    QString tool = QStringLiteral(RELEASE_TOOL);
    QByteArray publicKey;
    std::map<QByteArray, QByteArray> answers;
    QList<QByteArray> paths;
    HttpTestServer site{
        [this](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
            paths << request.path;
            const auto found = answers.find(request.path);
            return found == answers.end() ? HttpTestServer::response(404, "") : found->second;
        }};
    QProcess tray;
    std::optional<QRgb> desktop;

    void SetUp() override {
        ASSERT_TRUE(x.ok());
        // The built program installed as a Kelvane.app folder, at 1.0.0.
        output(QStringLiteral("cmake"),
               {QStringLiteral("--install"), QStringLiteral(KELVANE_BUILD_DIR),
                QStringLiteral("--prefix"), installed});
        ASSERT_TRUE(QFileInfo(installed + QStringLiteral("/bin/kelvane")).isExecutable());
        setVersion(installed, "1.0.0");
        ASSERT_TRUE(QDir().mkpath(temp));
        // The maker's key pair, and 9.9.9: the same program, another Info.
        const QString release = work.filePath(QStringLiteral("release"));
        ASSERT_TRUE(QDir().mkpath(release + QStringLiteral("/Kelvane.app")));
        output(tool, {QStringLiteral("keygen"), work.filePath(QStringLiteral("private.pem")),
                      work.filePath(QStringLiteral("public.pem"))});
        QFile key(work.filePath(QStringLiteral("public.pem")));
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        publicKey = key.readAll();
        tray.setProcessEnvironment(x.environment());
        tray.start(QStringLiteral("trayer"),
                   {"--edge", "bottom", "--widthtype", "pixel", "--width", "100"});
        ASSERT_TRUE(tray.waitForStarted());
    }
    void TearDown() override {
        for (const qint64 pid : runningFrom(installed + QStringLiteral("/bin/kelvane")))
            ::kill(pid_t(pid), SIGKILL);
        tray.kill();
        tray.waitForFinished();
    }

    // Offers 9.9.9 made by the release tool; `tamper` changes the archive after it was signed,
    // `program` replaces its bin/kelvane.
    void offer(bool tamper, const QByteArray& program = {}) {
        const QString app = work.filePath(QStringLiteral("release/Kelvane.app"));
        QDir(app).removeRecursively();
        output(QStringLiteral("cp"), {QStringLiteral("-a"), installed, app});
        setVersion(app, "9.9.9");
        if (!program.isEmpty()) {
            QFile launcher(app + QStringLiteral("/bin/kelvane"));
            ASSERT_TRUE(launcher.open(QIODevice::WriteOnly | QIODevice::Truncate));
            launcher.write(program);
        }
        const QString zip = work.filePath(QStringLiteral("release/Kelvane-9.9.9.zip"));
        QFile::remove(zip);
        output(tool, {QStringLiteral("zip"), app, zip});
        QFile payload(work.filePath(QStringLiteral("release/payload.json")));
        ASSERT_TRUE(payload.open(QIODevice::WriteOnly | QIODevice::Truncate));
        payload.write(output(tool, {QStringLiteral("payload"), QStringLiteral("9.9.9"), zip}));
        payload.close();
        const QByteArray manifest =
            output(tool, {QStringLiteral("sign"), work.filePath(QStringLiteral("private.pem")),
                          payload.fileName()});
        QFile archive(zip);
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        QByteArray bytes = archive.readAll();
        if (tamper) bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x20);
        answers["/v1/latest?channel=linux"] = HttpTestServer::response(200, manifest);
        answers["/v1/download/9.9.9/Kelvane-9.9.9.zip"] = HttpTestServer::response(200, bytes);
    }

    std::unique_ptr<Kelvane> start() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELVANE_WEBSITE"), site.url(QStringLiteral("/")));
        env.insert(QStringLiteral("KELVANE_RELEASE_KEY"), QString::fromUtf8(publicKey));
        env.insert(QStringLiteral("TMPDIR"), temp);
        return std::make_unique<Kelvane>(x, env, installed + QStringLiteral("/bin/kelvane"));
    }

    // The heads-up message after a check: shown, then gone from above the tray.
    void messageCameAndWent() {
        const QString hud = QStringLiteral("Kelvane Message");
        ASSERT_TRUE(waitFor([&] { return x.find(hud, true).has_value(); }, 10000));
        ASSERT_TRUE(waitFor([&] { return !x.find(hud, true).has_value(); }, 10000));
    }
    // Opens the tray menu and picks the item `fromBottom` places above its last one.
    void pickFromMenu(int fromBottom) {
        std::optional<QRect> icon;
        ASSERT_TRUE(
            waitFor([&] { return (icon = x.find(QStringLiteral("Kelvane"))).has_value(); }, 10000));
        const QPoint at = icon->center();
        const QPoint inMenu(at.x() + 40, at.y() - 60);
        // The last menu has gone: the desktop shows there again.
        if (!desktop) desktop = x.grab().pixel(inMenu);
        ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(inMenu), *desktop, 10); }));
        ASSERT_TRUE(x.run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                      "click", "3"}));
        ASSERT_TRUE(waitFor([&] { return !near(x.grab().pixel(inMenu), *desktop, 10); }));
        for (int i = 0; i <= fromBottom; ++i) ASSERT_TRUE(x.run("xdotool", {"key", "Up"}));
        ASSERT_TRUE(x.run("xdotool", {"key", "Return"}));
    }
    // Offers 9.9.9, starts the 1.0.0 copy, checks from the tray menu and picks the update.
    std::unique_ptr<Kelvane> checkAndUpdate(bool tamper, const QByteArray& program = {}) {
        offer(tamper, program);
        auto kelvane = start();
        EXPECT_TRUE(kelvane->startedOk()) << kelvane->errors().toStdString();
        // "Check for Updates…" is third from the bottom, above the web site and Quit.
        pickFromMenu(2);
        EXPECT_TRUE(waitFor([&] { return requestsFor("/v1/latest?channel=linux") == 1; }, 10000));
        messageCameAndWent();
        // Now "Update to Kelvane 9.9.9" sits above it.
        pickFromMenu(3);
        return kelvane;
    }
    int requestsFor(const QByteArray& path) const { return int(paths.count(path)); }
    // Whatever an update left in the temporary folder or beside the installed one.
    QStringList leftovers() const {
        return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) +
               QDir(work.filePath(QStringLiteral("apps")))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

}  // namespace

TEST_F(UpdateEndToEnd, UpdateFromTheTrayMenuReplacesTheFolderAndStartsTheNewVersion) {
    auto kelvane = checkAndUpdate(false);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitFor([&] { return !kelvane->running(); }, 30000)) << "the old copy ends";
    EXPECT_EQ(requestsFor("/v1/download/9.9.9/Kelvane-9.9.9.zip"), 1);
    const QString program = installed + QStringLiteral("/bin/kelvane");
    EXPECT_TRUE(waitFor([&] { return runningFrom(program).size() == 1; }, 10000))
        << "the new copy runs from the same place";
    EXPECT_EQ(output(program, {QStringLiteral("--version")}), "Kelvane 9.9.9\n");
    // The old folder goes once the new copy listens.
    EXPECT_TRUE(waitFor([&] { return leftovers() == QStringList{"Kelvane.app"}; }, 10000))
        << leftovers().join(u' ').toStdString();
}

TEST_F(UpdateEndToEnd, ANewVersionThatNeverComesUpIsRolledBack) {
    // Signed and whole, and it answers --version, but it ends at once when started.
    auto kelvane = checkAndUpdate(
        false, "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'Kelvane 9.9.9'; exit 0; }\nexit 3\n");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitFor([&] { return !kelvane->running(); }, 30000)) << "the old copy ends";
    const QString program = installed + QStringLiteral("/bin/kelvane");
    QList<qint64> again;
    ASSERT_TRUE(waitFor([&] { return (again = runningFrom(program)).size() == 1; }, 30000))
        << "the old version runs again";
    EXPECT_NE(again[0], kelvane->pid());
    EXPECT_EQ(output(program, {QStringLiteral("--version")}), "Kelvane 1.0.0\n");
    EXPECT_TRUE(
        waitFor([&] { return x.find(QStringLiteral("Kelvane Message"), true).has_value(); }, 10000))
        << "it says the update failed";
    EXPECT_EQ(leftovers(), QStringList{"Kelvane.app"});
}

TEST_F(UpdateEndToEnd, ATamperedArchiveLeavesTheRunningVersionInPlace) {
    auto kelvane = checkAndUpdate(true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(
        waitFor([&] { return requestsFor("/v1/download/9.9.9/Kelvane-9.9.9.zip") == 1; }, 10000));
    // The download's folder was made before it was asked for; the refused install removes it.
    EXPECT_TRUE(waitFor([&] { return leftovers() == QStringList{"Kelvane.app"}; }, 10000))
        << leftovers().join(u' ').toStdString();
    waitFor([] { return false; }, 1500);  // time for a wrong relaunch to show
    EXPECT_TRUE(kelvane->running());
    const QString program = installed + QStringLiteral("/bin/kelvane");
    EXPECT_EQ(runningFrom(program), QList<qint64>{kelvane->pid()});
    EXPECT_EQ(output(program, {QStringLiteral("--version")}), "Kelvane 1.0.0\n");
}

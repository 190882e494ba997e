/*
 * Carries a release from a check to a running copy, mostly as a chain of callbacks on the thread
 * that owns the updater. A check goes through check, ask and checked; an install goes through
 * install, downloaded, prepare on a worker thread, unpacked and then the relaunch. Once an install
 * has begun, a failure up to and including the swap ends in fail. The flag installing_ holds off a
 * second install meanwhile, and installDone_ keeps the caller's callback. The installed folder is
 * not touched until the unpacked copy has matched its checksum and run once.
 */
#include "app/updates/Updater.h"

#include "app/base/Hud.h"
#include "app/base/Resources.h"
#include "app/base/Settings.h"
#include "core/base/BuildSettings.h"
#include "core/updates/Bundle.h"
#include "core/updates/BundleSwap.h"
#include "core/updates/UpdateArchive.h"
#include "core/updates/UsageCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QUuid>

namespace {

// Set by the constructor and cleared by the destructor, so shared() gives null when there is no
// updater; a later instance takes the place of an earlier one.
Updater* current = nullptr;

constexpr double checkTimeout = 30;
constexpr double downloadTimeout = 60;
constexpr double downloadDeadline = 4 * 3600;

// A file name of the manifest's that is safe to write in a folder of ours.
bool isPlainName(const QString& name) {
    // The name is appended to the path of a temporary folder, so a slash or a bare ".." would lead
    // out of it. Only the whole names "." and ".." are refused: "a..b" passes.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0)) && name.size() <= 255;
}

// A fresh name for each attempt, so that what an earlier one left behind can't collide with it.
QString uuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// What a program said, shortened to one line of plain text for a message.
QString oneLine(const QByteArray& said) {
    // Trimming comes first, so leading blank lines don't hide the message. "bad\tfile\nmore"
    // becomes "bad?file".
    QString line = QString::fromUtf8(said.trimmed()).section(u'\n', 0, 0).left(120);
    for (QChar& c : line)
        if (!c.isPrint()) c = u'?';
    return line;
}

// The unpacked copy must run and say it is the version the manifest promised before it replaces
// the running one. Runs on the worker thread.
Status provesItStarts(const QString& bundle, const QString& version) {
    const auto didnt = [](const QString& why) {
        return Failure{QStringLiteral("The new version didn't start (%1).").arg(why)};
    };
    QProcess program;
    program.start(bundle + QStringLiteral("/bin/kelvane"), {QStringLiteral("--version")});
    if (!program.waitForStarted(10'000)) return didnt(program.errorString());
    // These waits block for up to a minute, hence the worker thread. A copy that hangs is killed
    // and then waited for, so that the QProcess isn't destroyed while its child still runs.
    if (!program.waitForFinished(60'000)) {
        program.kill();
        program.waitForFinished();
        return didnt(QStringLiteral("it didn't answer"));
    }
    const QByteArray said = program.readAllStandardOutput().trimmed();
    // A crash and a nonzero exit count alike. The first line of the error output is the better
    // reason; the exit code is given only when there is none.
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        const QString error = oneLine(program.readAllStandardError());
        return didnt(error.isEmpty()
                         ? QStringLiteral("it ended with status %1").arg(program.exitCode())
                         : error);
    }
    // The match is exact after trimming: for 1.4.0 only "Kelvane 1.4.0" passes, not "Kelvane
    // 1.4.0-beta". An archive that holds another release than the manifest names stops here.
    if (said != "Kelvane " + version.toUtf8())
        return didnt(
            QStringLiteral("it said \"%1\" instead of Kelvane %2").arg(oneLine(said), version));
    return succeeded();
}

// Checks the download against the manifest and unpacks it next to the installed folder (renames
// only work within one file system). Runs on the worker thread.
Status prepare(const QString& archive, const QString& expectedSha256, const QString& staging,
               const QString& version) {
    // The digest is compared before unpacking, so a damaged download is never opened as an
    // archive. Only the expected side is lowercased; the comparison relies on sha256HexOfFile
    // giving lowercase hex.
    const auto digest = Releases::sha256HexOfFile(archive);
    if (!digest) return Failure{QStringLiteral("Couldn't read the download.")};
    if (*digest != expectedSha256.toLower())
        return Failure{QStringLiteral("The download didn't match its checksum.")};
    const Status unpacked = UpdateArchive::unpack(archive, staging);
    const QFileInfo bundle(staging + u'/' + Bundle::folderName);
    const QFileInfo program(bundle.filePath() + u'/' + Bundle::program);
    // The bundle must be a real folder and not a link, because it is what gets swapped in for the
    // installed one.
    if (!unpacked || !bundle.isDir() || bundle.isSymLink() || !program.isFile() ||
        !program.isExecutable())
        return Failure{QStringLiteral("The update couldn't be unpacked.")};
    return provesItStarts(bundle.filePath(), version);
}

// The old folder's launcher sees the update through: it starts the new copy once this one has
// ended, and goes back to the old folder if the new copy never comes to listen.
void relaunchFrom(const QString& bundle, const QString& aside) {
    // The launcher gets the new folder, the old one and the id of this process, whose end it waits
    // for. If it can't be started, this process runs on and nothing will fall back to the old
    // folder, so that is removed.
    if (!QProcess::startDetached(aside + QStringLiteral("/bin/kelvane"),
                                 {QStringLiteral("--finish-update"), bundle, aside,
                                  QString::number(QCoreApplication::applicationPid())})) {
        QDir(aside).removeRecursively();
        HUD::show(QStringLiteral(
            "Kelvane is updated. Quit it and open it again to use the new version."));
        return;
    }
    QCoreApplication::quit();
}

}  // namespace

Updater::Setup Updater::standard() {
    // The values are given by position, so their order must follow the fields of Setup.
    return Setup{BuildSettings::webSite(),
                 Bundle::runningBundle(),
                 Bundle::runningVersion(),
                 BuildSettings::platformWord(),
                 Releases::publicKeyPEM(),
                 [] { return QDateTime::currentDateTimeUtc(); },
                 [](const QString& text) { HUD::show(text); },
                 relaunchFrom,
                 Resources::module(QStringLiteral("kelvane-update-check"))};
}

Updater::Updater(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    current = this;
    // Only the interval is set here; no check runs by itself until start() is called.
    timer_.setInterval(checkEveryMs);
    connect(&timer_, &QTimer::timeout, this, [this] { check(false); });
}

Updater::~Updater() {
    // Destroying a QThread that still runs is fatal, so the worker is waited for before the
    // members go.
    if (worker_) worker_->wait();
    for (QProcess* helper : findChildren<QProcess*>()) {
        // Disconnected before the kill, so that the helper's end can't call back into an updater
        // that is being destroyed.
        helper->disconnect(this);
        helper->kill();
        helper->waitForFinished(1000);
    }
    if (current == this) current = nullptr;
}

Updater* Updater::shared() {
    return current;
}

void Updater::start() {
    // Started again by the old folder's launcher after a new version never came up.
    if (qEnvironmentVariableIsSet("KELVANE_UPDATE_FAILED")) {
        // Cleared so that programs started from here don't inherit it and report the same failure
        // again.
        qunsetenv("KELVANE_UPDATE_FAILED");
        QTimer::singleShot(0, this, [this] {
            setup_.tell(QStringLiteral("The update failed: the new version didn't start. This "
                                       "is Kelvane %1 again.")
                            .arg(setup_.version));
        });
    }
    // The repeating timer first fires after a whole interval, so this single shot provides the
    // early check.
    QTimer::singleShot(firstCheckMs, this, [this] { check(false); });
    timer_.start();
}

QString Updater::userAgent() const {
    return QStringLiteral("Kelvane/") + setup_.version;
}

void Updater::check(bool manual, std::function<void()> done) {
    // Off stops only the unasked checks. The callback still runs, so a caller isn't left waiting.
    if (!manual && Settings::updateMode() == Settings::UpdateModeValue::off) {
        if (done) done();
        return;
    }
    UpdateCheck::Request request;
    request.url =
        Http::under(QUrl(setup_.server), {QStringLiteral("v1"), QStringLiteral("latest")});
    // Percent-encoding keeps an "&" in the channel part of the value instead of starting another
    // parameter.
    request.url.setQuery(QStringLiteral("channel=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(setup_.channel)));
    request.channel = setup_.channel;
    request.publicKeyPEM = setup_.publicKeyPEM;
    request.timeout = checkTimeout;
    request.maxBytes = maxManifestBytes;
    request.headers.append({"User-Agent", userAgent().toUtf8()});
    const auto count = UsageCount::forCheck(Settings::boolean(Settings::CountUsage),
                                            Settings::string(Settings::LastCountedDay),
                                            Settings::string(Settings::InstallId), setup_.now());
    // Without a count no install header is sent. The id is stored before the request goes out, so
    // the next check starts from the same one even if this one fails.
    if (count) {
        Settings::set(Settings::InstallId, count->installId);
        request.headers.append({"X-Kelvane-Install", count->installId.toLatin1()});
    }
    ask(request, [this, manual, done, count](const UpdateCheck::Answer& answer) {
        // The day counts once the request reached the site, whatever it answered.
        if (answer.reached && count) Settings::set(Settings::LastCountedDay, count->day);
        checked(answer, manual, done);
    });
}

void Updater::ask(const UpdateCheck::Request& request,
                  std::function<void(const UpdateCheck::Answer&)> answered) {
    auto* helper = new QProcess(this);
    // The helper's error text goes to this program's own error output, which keeps it out of the
    // answer.
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto output = std::make_shared<QByteArray>();
    // Called once: from the helper's end, its failure to start, or the watchdog.
    auto finish = [this, helper, output, answered = std::move(answered)] {
        // A whole answer counts whatever the exit status: a cut one is not well-formed JSON.
        const auto answer = UpdateCheck::decodeAnswer(*output).value_or(UpdateCheck::Answer{});
        const auto call = answered;  // the connection that holds this lambda goes next
        // Disconnecting before the kill keeps the finished signal that the kill brings about from
        // answering a second time.
        helper->disconnect(this);
        helper->kill();
        helper->deleteLater();
        call(answer);
    };
    // The answer may come in pieces. Killing a helper that says too much leads to finished, so the
    // caller still gets its call.
    connect(helper, &QProcess::readyReadStandardOutput, this, [helper, output] {
        output->append(helper->readAllStandardOutput());
        if (output->size() > UpdateCheck::maxAnswerBytes) helper->kill();
    });
    connect(helper, &QProcess::finished, this, [helper, output, finish] {
        output->append(helper->readAllStandardOutput());
        finish();
    });
    // A program that fails to start never emits finished, so this is its only way to an answer. A
    // crash does emit finished and is left to that connection.
    connect(helper, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish();
    });
    // The helper keeps its own deadline; this one covers a helper that hangs.
    QTimer::singleShot(int((UpdateCheck::deadline + 30) * 1000), helper,
                       [helper] { helper->kill(); });
    helper->start(setup_.checkProgram, {});
    helper->write(UpdateCheck::encode(request));
    // The helper reads to the end of its input before decoding, so it would go on waiting without
    // this. The channel closes only after the request has been written.
    helper->closeWriteChannel();
}

void Updater::checked(const UpdateCheck::Answer& answer, bool manual, std::function<void()> done) {
    const auto finish = [&] {
        if (done) done();
    };
    const QString couldNot = QStringLiteral("Couldn't check for updates.");
    if (!answer.reached) {
        if (manual) setup_.tell(couldNot);
        return finish();
    }
    if (answer.status != 200) return finish();
    if (!answer.release) {
        if (manual) setup_.tell(couldNot);
        return finish();
    }
    const Release& release = *answer.release;
    if (!Releases::isNewer(release.version, setup_.version)) {
        // Forgets a release offered by an earlier check once the site's is no longer newer than
        // the running version.
        available_.reset();
        if (manual) setup_.tell(QStringLiteral("Kelvane %1 is the latest").arg(setup_.version));
        return finish();
    }
    available_ = release;
    // Applies to manual checks too. The callback passes to install, which calls it on a refusal or
    // failure but not on success.
    if (Settings::updateMode() == Settings::UpdateModeValue::automatic)
        return install(release, done);
    setup_.tell(
        QStringLiteral("Kelvane %1 is ready · Update from the tray menu").arg(release.version));
    finish();
}

void Updater::install(const Release& release, std::function<void()> done) {
    if (!setup_.bundle) {
        if (done) done();
        return;
    }
    // The second caller gets its own callback at once; the one kept for the running install stays
    // untouched.
    if (installing_) {
        setup_.tell(QStringLiteral("An update is already being installed."));
        if (done) done();
        return;
    }
    // Both are set before the first step that can fail, because fail() clears the flag and calls
    // the kept callback.
    installing_ = true;
    installDone_ = std::move(done);
    setup_.tell(QStringLiteral("Downloading Kelvane %1…").arg(release.version));
    if (!isPlainName(release.file))
        return fail({}, {}, QStringLiteral("The release names a file that can't be saved."));
    const QString folder = QDir::temp().filePath(QStringLiteral("Kelvane-update-") + uuidText());
    if (!QDir().mkpath(folder))
        return fail({}, {}, QStringLiteral("Couldn't make a temporary folder."));
    const QString archive = folder + u'/' + release.file;
    auto sink = std::make_shared<QFile>(archive);
    // NewOnly makes the open fail if the file already exists, rather than overwrite it.
    if (!sink->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(folder, {}, QStringLiteral("Couldn't save the download."));
    HttpRequest request;
    request.url = Http::under(
        QUrl(setup_.server),
        {QStringLiteral("v1"), QStringLiteral("download"), release.version, release.file});
    request.timeout = downloadTimeout;
    request.deadline = downloadDeadline;
    request.maxBytes = maxArchiveBytes;
    request.headers.append({"User-Agent", userAgent().toUtf8()});
    // The release is captured by copy, since the caller's reference may be gone when the download
    // ends.
    Http::save(request, sink, this,
               [this, release, folder, archive, sink](const HttpResult& reply) {
                   // Closing writes out what the file still buffers, so that the checksum covers
                   // the whole download.
                   sink->close();
                   downloaded(release, folder, archive, reply);
               });
}

void Updater::downloaded(const Release& release, const QString& folder, const QString& archive,
                         const HttpResult& reply) {
    if (!reply.ok()) {
        const QString why = reply.failure().fault == HttpFault::tooLarge
                                ? QStringLiteral("The download is larger than an update can be.")
                                : QStringLiteral("Couldn't reach the update server.");
        return fail(folder, {}, why);
    }
    const int status = reply->response.status;
    // The body of any other status is not the archive, so it is dropped before the checksum is
    // tried.
    if (status < 200 || status > 299)
        return fail(folder, {},
                    QStringLiteral("The update server answered with status %1.").arg(status));
    // For /opt/Kelvane.app this gives /opt/.Kelvane-update- followed by the fresh name.
    const QString staging =
        QFileInfo(*setup_.bundle).absolutePath() + QStringLiteral("/.Kelvane-update-") + uuidText();
    auto outcome = std::make_shared<Status>(succeeded());
    const QString sha256 = release.sha256;
    // A thread emits finished shortly before it has really ended, so an earlier worker is waited
    // for before reset destroys it.
    if (worker_) worker_->wait();
    const QString version = release.version;
    worker_.reset(QThread::create([archive, sha256, staging, version, outcome] {
        *outcome = prepare(archive, sha256, staging, version);
    }));
    // With this object as context the result is handled on its own thread, after the worker has
    // written the outcome, so no lock is needed. Connected before the start so the signal can't be
    // missed.
    connect(worker_.get(), &QThread::finished, this,
            [this, folder, staging, outcome] { unpacked(folder, staging, *outcome); });
    worker_->start();
}

void Updater::unpacked(const QString& folder, const QString& staging, const Status& prepared) {
    if (!prepared) return fail(folder, staging, prepared.failure().message);
    const Result<QString> aside =
        BundleSwap::swap(*setup_.bundle, staging + u'/' + Bundle::folderName);
    // Both folders go whether or not the swap worked, which is why the fail call below passes
    // none.
    QDir(folder).removeRecursively();
    QDir(staging).removeRecursively();
    if (!aside) return fail({}, {}, aside.failure().message);
    // The state is reset before the relaunch, because this process lives on if the launcher can't
    // be started. The callback is dropped uncalled.
    installing_ = false;
    installDone_ = {};
    setup_.relaunch(*setup_.bundle, aside.value());
}

void Updater::fail(const QString& folder, const QString& staging, const QString& why) {
    // An empty name means there is nothing to remove. The test matters: a QDir made from an empty
    // path is the current directory.
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
    if (!staging.isEmpty()) QDir(staging).removeRecursively();
    installing_ = false;
    setup_.tell(QStringLiteral("The update failed: ") + why);
    // The callback is taken out before it is called, so it may start another install without its
    // new callback being lost.
    if (auto done = std::exchange(installDone_, {})) done();
}

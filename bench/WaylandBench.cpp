// Inside a Wayland desktop (tests/support/wl-session): the screenshot portal's own round trip,
// then `kelvane --capture` to the editor's first frame, as the tray program reports it
// (KELVANE_TIMING), in interleaved rounds. What Kelvane adds is the difference of the medians.
//   kelvane-bench-wayland KELVANE FULLSCREEN_WINDOW KEYS_PROGRAM|- [ROUNDS]
#include "platform/portal/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Waits in an event loop rather than sleeping, so D-Bus and the child processes are still served
// meanwhile.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes a copy because it sorts. An even count gives the lower of the two middle values: of ten,
// the fifth smallest. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// One screenshot through the portal, as Kelvane asks for it; its time in ms, or a negative one.
double portalRoundTrip() {
    QElapsedTimer clock;
    clock.start();
    const Result<QVariantMap> answer = PortalRequest::call(
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
        {QString()}, {{QStringLiteral("interactive"), false}}, QStringLiteral("a screenshot"),
        10000);
    if (!answer) return -1;
    // Read before the file is deleted, so the clean-up is not counted.
    const double ms = clock.nsecsElapsed() / 1e6;
    // The portal answers with the URI of a picture file; removing it keeps the rounds from filling
    // the disk.
    QFile::remove(QUrl(answer.value().value(QStringLiteral("uri")).toString()).toLocalFile());
    return ms;
}

// Escape, as each desktop lets a test press it: KWin's fake input, or mutter's remote desktop.
class Keyboard {
public:
    // "-" picks mutter's D-Bus session; anything else is a program to run for each key press.
    explicit Keyboard(QString program) : program_(std::move(program)) {
        if (program_ != u"-") return;
        const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
        QDBusInterface remote(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service);
        const QDBusReply<QDBusObjectPath> session = remote.call(QStringLiteral("CreateSession"));
        if (!session.isValid()) return;
        // CreateSession answers with an object path, and the later calls go to that object. The
        // session is started here and stopped in the destructor, so it lasts as long as this
        // object.
        mutter_ = std::make_unique<QDBusInterface>(service, session.value().path(),
                                                   service + QStringLiteral(".Session"));
        mutter_->call(QStringLiteral("Start"));
    }
    ~Keyboard() {
        if (mutter_) mutter_->call(QStringLiteral("Stop"));
    }
    void escape() {
        if (!mutter_) {
            QProcess::execute(program_, {QStringLiteral("1")});
            return;
        }
        // Pressed, then released; without the second call the key would stay down.
        for (const bool down : {true, false})
            mutter_->call(QStringLiteral("NotifyKeyboardKeysym"), 0xff1bu, down);
    }

private:
    QString program_;
    std::unique_ptr<QDBusInterface> mutter_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: kelvane-bench-wayland KELVANE FULLSCREEN KEYS|- [ROUNDS]\n");
        return 2;
    }
    const QString kelvane = args[1];
    const int rounds = args.size() > 4 ? args[4].toInt() : 10;
    // Made after the application object, which Qt's D-Bus calls need.
    Keyboard keyboard(args[3]);
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP") == u"GNOME") {
        // Grants the screenshot permission beforehand, so that no question to the user holds up
        // the portal or adds to its time.
        QDBusInterface store(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                             QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                             QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
        store.call(QStringLiteral("SetPermission"), QStringLiteral("screenshot"), true,
                   QStringLiteral("screenshot"), QString(), QStringList{QStringLiteral("yes")});
        keyboard.escape();  // GNOME Shell starts in its overview
    }
    QDir::home().mkpath(QStringLiteral("Pictures"));
    // Opening a file for writing does not create its folder, so this comes first.
    QDir::home().mkpath(QStringLiteral(".config/Kelvane"));
    QFile settings(QDir::home().filePath(QStringLiteral(".config/Kelvane/Kelvane.conf")));
    // Opening it this way empties the file, so settings already in this home folder are replaced.
    // It is written before the tray program starts, which can then read it.
    if (settings.open(QIODevice::WriteOnly)) settings.write("[General]\nWaylandNoteShown=true\n");
    settings.close();

    QProcess window;
    window.start(args[2], {QStringLiteral("#00c000"), QStringLiteral("#0000ff")});
    QProcess tray;
    // Setting an environment replaces the inherited one, so it begins as a full copy; without it
    // the tray program would lack the session's display and bus variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVANE_TIMING"), QStringLiteral("1"));
    tray.setProcessEnvironment(environment);
    tray.start(kelvane, {});
    pause(4000);

    // From "picture 85.2 ms, first frame 140.7 ms" it captures 85.2 and 140.7.
    const QRegularExpression line(QStringLiteral("picture ([0-9.]+) ms, first frame ([0-9.]+) ms"));
    std::vector<double> portal, picture, frame;
    QByteArray said;
    for (int round = 0; round < rounds; ++round) {
        // Both measurements are taken in every round, so a machine that slows down over time
        // affects both alike.
        if (const double ms = portalRoundTrip(); ms >= 0) portal.push_back(ms);
        pause(300);
        // Returns when this short-lived process ends; the times come from the tray program's error
        // output, read below.
        QProcess::execute(kelvane, {QStringLiteral("--capture")});
        QElapsedTimer waited;
        waited.start();
        QRegularExpressionMatch match;
        // The text so far is matched before each wait and is added to, since the line may arrive
        // in pieces. After 15 seconds the round is given up and adds no times.
        while (!(match = line.match(QString::fromUtf8(said))).hasMatch() &&
               waited.elapsed() < 15000) {
            tray.waitForReadyRead(100);
            said += tray.readAllStandardError();
        }
        if (match.hasMatch()) {
            picture.push_back(match.captured(1).toDouble());
            frame.push_back(match.captured(2).toDouble());
            said = said.mid(match.capturedEnd());
        }
        pause(500);
        // Sent whether or not a time was read, so that an open editor does not stay in the next
        // round's screenshot; the pauses give the screen time to settle.
        keyboard.escape();
        pause(700);
    }
    tray.terminate();
    tray.waitForFinished(5000);
    window.kill();
    window.waitForFinished();
    // Failed tries are left out, so the two lists may differ in length; medians are subtracted,
    // not pairs of rounds.
    const double added = median(frame) - median(portal);
    std::printf(
        "%s: portal round trip median %.1f ms (%zu), Kelvane picture %.1f ms, first frame "
        "%.1f ms (%zu of %d): Kelvane adds %.1f ms\n",
        qPrintable(qEnvironmentVariable("XDG_CURRENT_DESKTOP")), median(portal), portal.size(),
        median(picture), median(frame), frame.size(), rounds, added);
    // Fails only when no round gave a first frame; lost portal answers show just in the printed
    // count.
    return frame.empty() ? 1 : 0;
}

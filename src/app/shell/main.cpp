#include "app/base/ImageActions.h"
#include "app/base/Keychain.h"
#include "app/base/Resources.h"
#include "app/capture/FullShot.h"
#include "app/selftest/SelfTest.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/QuitOnSignals.h"
#include "app/shell/SingleInstance.h"
#include "core/images/LargeBuffer.h"
#include "core/ipc/CaptureLine.h"
#include "core/ipc/CommandLine.h"
#include "core/ipc/FullShotRequest.h"
#include "core/ipc/InstanceSocket.h"
#include "core/updates/Bundle.h"
#include "platform/DisplayChoice.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace {

// How long `--full` waits for the running copy to write its file, and `--edit` for it to open
// the picture.
constexpr int fullShotWaitMs = 60'000;
constexpr int editWaitMs = 60'000;

int fail(const QString& message, int status = 1) {
    std::fprintf(stderr, "kelvane: %s\n", qPrintable(message));
    return status;
}

// A key from standard input: one line typed without echo at a terminal, else what is piped in (a
// key never goes on the command line, where other users' process lists would show it).
QByteArray readKey(const char* what) {
    if (!isatty(STDIN_FILENO)) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) return {};
        return in.read(64 * 1024);
    }
    std::fprintf(stderr, "Paste your %s and press Return: ", what);
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    QByteArray line;
    for (int c; (c = std::getchar()) != EOF && c != '\n' && line.size() < 64 * 1024;)
        line.append(char(c));
    if (quiet) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputc('\n', stderr);
    return line;
}

int storeKey(int argc, char** argv, Keychain::Item item) {
    QCoreApplication app(argc, argv);
    const bool zentrik = item == Keychain::Item::zentrikKey;
    const QString key =
        QString::fromUtf8(readKey(zentrik ? "Zentrik API key" : "chat server's API key")).trimmed();
    Keychain keychain(Platform::createSecretStore());
    std::optional<Status> written;
    keychain.write(item, key, &app, [&](Status status) {
        written = status;
        app.quit();
    });
    if (!written) app.exec();
    if (!written->ok()) return fail(written->failure().message);
    std::puts(key.isEmpty() ? "Removed from your keyring." : "Saved in your keyring.");
    return 0;
}

// kelvane --full: through the running copy when there is one (it serves the clipboard from then
// on), else here.
int fullShot(int argc, char** argv, const CommandLine::Full& full) {
    if (full.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(qint64(full.delaySeconds * 1000)));
    const QString output = QString::fromStdString(full.output);
    std::optional<QRect> area;
    if (full.area) area = QRect(full.area->x, full.area->y, full.area->width, full.area->height);
    const FullShotRequest request{
        full.screen, output.isEmpty() ? QString() : QFileInfo(output).absoluteFilePath(), area,
        full.window};
    const auto finished = [](const Result<QString>& outcome) {
        if (!outcome) return fail(outcome.failure().message);
        if (!outcome.value().isEmpty()) std::printf("%s\n", qPrintable(outcome.value()));
        return 0;
    };
    if (const auto answer = SingleInstance::ask(request.encode(), fullShotWaitMs))
        if (const auto outcome = FullShotRequest::readAnswer(*answer)) return finished(*outcome);

    if (const Status display = Platform::prepareDisplay(); !display)
        return fail(display.failure().message);
    QGuiApplication app(argc, argv);
    const auto grabber = Platform::createScreenGrabber(ScreenGrabber::Use::once);
    const auto windows = Platform::createWindowList();
    const Result<QImage> shot = FullShot::grab(*grabber, *windows, request);
    if (!shot) return fail(shot.failure().message);
    const QImage& image = shot.value();
    if (!request.output.isEmpty()) {
        const int status = finished(ImageActions::writeShot(image, request.output));
        // The file is complete and the answer out. Taking the GUI application down would load
        // the whole font configuration first (a third of this command's time): the X connection
        // closes with the process anyway.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    // A clipboard is served by its owner: this process stays until another program takes it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (const Status copied = ImageActions::copy(image, image.devicePixelRatio()); !copied)
        return fail(copied.failure().message);
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
    });
    return app.exec();
}

}  // namespace

// Called by the `kelvane` launcher, which has already handed a capture to a running copy if it
// could.
// `given` is the command line as the launcher read it (none: it is read from `argv` here).
extern "C" __attribute__((visibility("default"))) int kelvane_main(int argc, char** argv,
                                                                   const CommandLine* given) {
    // The running copy is the one of this display, whichever DISPLAY a start happens to see.
    InstanceSocket::belongTo(DisplayChoice::displayName(DisplayChoice::choose()));
    const CommandLine command = given ? *given : CommandLine::parse(argc - 1, argv + 1);
    switch (command.mode) {
        case CommandLine::Mode::renderShots:
            return SelfTest::runProgram(argc, argv, QString::fromStdString(command.shotsFolder));
        case CommandLine::Mode::help:
            std::fputs(CommandLine::usage().c_str(), stdout);
            return 0;
        case CommandLine::Mode::version:
            std::printf("Kelvane %s\n", qPrintable(Bundle::runningVersion()));
            return 0;
        case CommandLine::Mode::zentrikKey:
            return storeKey(argc, argv, Keychain::Item::zentrikKey);
        case CommandLine::Mode::chatServerKey:
            return storeKey(argc, argv, Keychain::Item::chatServerKey);
        case CommandLine::Mode::full:
            return fullShot(argc, argv, command.full);
        case CommandLine::Mode::invalid:
            return fail(QString::fromStdString(command.error) +
                            QStringLiteral(" (kelvane --help lists the options)"),
                        2);
        case CommandLine::Mode::run:
        case CommandLine::Mode::capture:
        case CommandLine::Mode::record:
        case CommandLine::Mode::pinsClickable:
        case CommandLine::Mode::edit:
            break;
    }
    // A running copy takes the request before this start does anything costly.
    const bool wantsCapture = command.mode == CommandLine::Mode::capture;
    const bool wantsEdit = command.mode == CommandLine::Mode::edit;
    const bool wantsRecord = command.mode == CommandLine::Mode::record;
    QByteArray request = SingleInstance::hello;
    if (const auto quick = command.quickRequest())
        request = QByteArray::fromStdString(*quick);
    else if (wantsEdit)
        request = QByteArray::fromStdString(CaptureLine::editRequest(
            QFileInfo(QString::fromStdString(command.editFile)).absoluteFilePath().toStdString()));
    if (wantsEdit) {
        // The running copy answers once the picture is open, or says why it is not.
        if (const auto answer = SingleInstance::ask(request, editWaitMs))
            if (const auto outcome = FullShotRequest::readAnswer(*answer))
                return outcome->ok() ? 0 : fail(outcome->failure().message);
    } else if (SingleInstance::pass(request)) {
        return 0;
    }
    // Without a running copy there are no pins to make clickable.
    if (command.mode == CommandLine::Mode::pinsClickable) return 0;
    if (const Status display = Platform::prepareDisplay(); !display)
        return fail(display.failure().message);

    // Of starts that come together one goes on and the others hand their request to it, before
    // any of them loads a GUI.
    SingleInstance instance;
    const Result<SingleInstance::Outcome> claimed = instance.claim(request);
    if (claimed && claimed.value() == SingleInstance::Outcome::handedOver) return 0;
    if (!claimed && instance.heldByAnother()) return fail(claimed.failure().message);
    if (!claimed)
        std::fprintf(stderr, "kelvane: %s; a second start will not find this one\n",
                     qPrintable(claimed.failure().message));

    LargeBuffer::keepHeapsTrimmed();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::useBundledFiles();

    const auto models = Resources::folder(QStringLiteral("models"));
    AppDelegate delegate(Platform::create(
        Resources::module(QStringLiteral("libkelvane-engines.so")),
        models ? *models + QStringLiteral("/face-detection-back-256.onnx") : QString(),
        Resources::module(QStringLiteral("libkelvane-video.so"))));
    delegate.launch();
    const QuitOnSignals quitOnSignals;
    // Listening tells later starts that this copy is ready: after the hot key is set up.
    instance.onRequest([&delegate](const QByteArray& request, const SingleInstance::Reply& reply) {
        delegate.handleRequest(request, reply);
    });
    if (claimed)
        if (const Status listening = instance.listen(); !listening)
            std::fprintf(stderr, "kelvane: %s; later starts will not find this one\n",
                         qPrintable(listening.failure().message));
    if (wantsCapture || wantsEdit || wantsRecord)
        QTimer::singleShot(0, &delegate, [&delegate, request] {
            delegate.handleRequest(request, [](const QByteArray& answer) {
                const auto outcome = FullShotRequest::readAnswer(answer);
                if (outcome && !outcome->ok()) fail(outcome->failure().message);
            });
        });
    const int status = app.exec();
    instance.stopListening();  // while the application that its socket belongs to still exists
    return status;
}

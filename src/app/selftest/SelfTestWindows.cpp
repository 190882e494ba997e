// The self-test's windows and pictures turned as pins, and the program around the run.
#include "app/selftest/SelfTest.h"

#include "app/ai/AIRunWindow.h"
#include "app/ai/AskAIWindow.h"
#include "app/base/Resources.h"
#include "app/pins/PinState.h"
#include "app/settings/SettingsView.h"
#include "app/viewer/ImageViewer.h"
#include "app/vision/VisionTools.h"
#include "core/updates/Bundle.h"

#include "platform/engines/Engines.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

void SelfTest::snapshot(QWidget& view, QSize size, const QString& name) const {
    // Shown to the offscreen platform only, so that its layouts settle at the given size.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
    writeView(view, name);
}

bool SelfTest::pin() {
    const auto picture = desktop(SyntheticDesktop::tiny());
    if (!picture) return false;
    const auto turned = PinState::turned(*picture, Turn::right);
    const auto mirrored = PinState::turned(*picture, Turn::flipH);
    check(
        turned && mirrored && turned->size() == QSize(20, 40) && mirrored->size() == QSize(40, 20),
        QStringLiteral("pin: rotating swaps the sides, flipping doesn't"));
    return true;
}

bool SelfTest::windows() {
    SettingsView settings(SettingsView::Links{Bundle::runningVersion(), {}});
    snapshot(settings, QSize(560, 900), pictures[8]);
    settings.hide();

    // The chat is about the find scene's picture with its highlights; a plain desktop stands in
    // when that step did not run.
    std::optional<QImage> picture = findResult_;
    if (!picture) picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    windowsFor(*picture);
    return true;
}

void SelfTest::windowsFor(const QImage& picture) {
    Handoff handoff;
    handoff.zoom = [](const QImage& image, const QString& title) {
        ImageViewer::show(image, title);
    };
    handoff.closeZoom = [](const QImage& image) { ImageViewer::close(image); };
    {
        AskAIView ask(std::make_unique<AskAIChat>(picture), handoff);
        AskAIChat& chat = ask.chat();
        const QString question = QStringLiteral("What's in this screenshot?");
        chat.show(question, QStringLiteral("It's a **quarterly report**:\n- Revenue grew 24% year "
                                           "over year\n- Customer satisfaction reached 92%"));
        check(chat.messages().size() == 2 &&
                  chat.messages()[1].text.startsWith(QLatin1String("It's a quarterly report")),
              QStringLiteral("ask: the chat shows the question and a plain answer"));
        snapshot(ask, QSize(640, 720), pictures[9]);
        // No keyring runs here: the relay has no key, so nothing may go out.
        chat.ask(QStringLiteral("Hello?"));
        check(
            chat.messages().size() == 2 && chat.status().contains(QLatin1String("Zentrik API key")),
            QStringLiteral("ask: without a key nothing is sent"));
        chat.editLast();
        check(chat.messages().isEmpty() && chat.input() == question,
              QStringLiteral("ask: Edit takes the last question back into the box"));

        emit ask.picture().clicked();
        const auto viewers = ImageViewer::viewers();
        ImageViewer* viewer = viewers.empty() ? nullptr : viewers.back();
        check(viewer && viewer->isVisible(),
              QStringLiteral("zoom: clicking the screenshot opens it big"));
        if (viewer) {
            // The offscreen screen is small; a viewer on a real one opens about this big.
            viewer->resize(960, 640);
            QCoreApplication::processEvents();
            writeView(viewer->picture(), pictures[10]);
        }
        ImageViewer::closeAll();
        ask.hide();
    }
    AIRunView edit(std::make_unique<AIRun>(AIRun::Kind::edit, picture, 2), Handoff{});
    edit.field().setText(QStringLiteral("Remove the background"));
    snapshot(edit, QSize(620, 640), pictures[11]);
    edit.hide();
}

namespace {

QtMessageHandler qtHandler = nullptr;

// The offscreen platform says of every raise and size hint that it cannot do it; the run's
// output is its checks.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (qtHandler) qtHandler(type, context, message);
}

}  // namespace

int SelfTest::runProgram(int argc, char** argv, const QString& folder,
                         const std::function<void(const SelfTest&)>& finished) {
    if (QFileInfo info(folder); info.exists() && !info.isDir()) {
        std::fprintf(stderr, "kelvane: %s is a file, not a folder for the pictures\n",
                     qPrintable(folder));
        return 1;
    }
    // No display is needed, and the pictures come out at scale 2 wherever the test runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    // The run turns settings on and off: in a store of its own, so that the user's are never
    // touched, even when the run is killed half-way.
    QTemporaryDir settingsHome;
    if (!settingsHome.isValid()) {
        std::fprintf(stderr, "kelvane: cannot make a temporary folder for the self-test\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));

    static const bool quiet = [] {
        qtHandler = qInstallMessageHandler(quietOffscreen);
        return true;
    }();
    Q_UNUSED(quiet);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::useBundledFiles();
    VisionTools vision(
        Engines::lazyTextRecognizer(Resources::module(QStringLiteral("libkelvane-engines.so"))));

    SelfTest test(folder, [](const QString& line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    });
    const bool passed = test.run();
    if (finished) finished(test);
    return passed ? 0 : 1;
}

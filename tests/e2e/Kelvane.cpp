/*
 * Starts the processes an end-to-end test needs on its X server (the program itself, helper
 * windows, an xterm) and reads back what they show. Each wrapper launches its process in the
 * constructor and kills it on destruction, so a process lives as long as its object. Readiness
 * comes from a sign the process gives: a socket file, a first line on standard output, or pixels
 * that stop changing. Waits are bounded, and a failed one shows up in a flag, a zero id or an
 * empty optional, which the test has to check.
 */
#include "Kelvane.h"

#include "app/shell/SingleInstance.h"
#include "core/text/TextObservation.h"
#include "platform/tesseract/TesseractRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

namespace {

// The first captures' hint has tests of its own: here it would be in the pixels tests look at.
void skipCaptureHints(const QTemporaryDir& config) {
    // The temporary QSettings writes its file when it is destroyed at the end of this statement,
    // so the setting is on disk before a program is started.
    QSettings(QDir(config.path()).filePath(QStringLiteral("Kelvane/Kelvane.conf")),
              QSettings::IniFormat)
        .setValue(QStringLiteral("CaptureHintsShown"), 3);
}

// One pixel with a grey value under 100 is enough; an empty image has none.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

}  // namespace

FreshSession::FreshSession(const XServer& x)
    : environment(x.environment()), runtimePath_(runtime_.path()) {
    skipCaptureHints(config_);
    // The XDG rules want a runtime folder that only its owner can enter, mode 0700.
    QFile::setPermissions(runtimePath_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath_);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
}

Kelvane::Kelvane(const XServer& x, const QProcessEnvironment& extra, const QString& program)
    : x_(x), extra_(extra) {
    QFile::setPermissions(runtime_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    skipCaptureHints(config_);
    process_.setProcessEnvironment(environment());
    process_.setWorkingDirectory(runtime_.path());
    process_.start(program, {});
    // The socket name depends on the display, and its file appearing in the runtime folder is the
    // sign that the program is up. If the process cannot start, the 15 seconds are not spent.
    const QString socket = runtime_.filePath(SingleInstance::socketName(x.display()));
    ready_ = process_.waitForStarted() && waitFor([&] { return QFile::exists(socket); }, 15000);
}

Kelvane::~Kelvane() {
    // Ended before the members are destroyed, so the program is gone when its temporary folders
    // are removed.
    process_.kill();
    process_.waitForFinished();
}

QProcessEnvironment Kelvane::environment() const {
    QProcessEnvironment env = x_.environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    // Inserted last, so that a test's own values win, even over the two folders above.
    env.insert(extra_);
    return env;
}

// Uses the same runtime folder as the first process, so the second can find its socket. A crash
// also gives -1, and `errors` is left untouched on a timeout.
int Kelvane::runAgain(const QStringList& arguments, QByteArray* errors) const {
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(KELVANE_BINARY), arguments);
    if (!second.waitForFinished(30000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    if (errors) *errors = second.readAllStandardError();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

std::vector<XServer::Window> Kelvane::overlays() const {
    std::vector<XServer::Window> out;
    for (const auto& window : x_.viewableTopLevels())
        if (window.name.startsWith(QStringLiteral("Kelvane Capture"))) out.push_back(window);
    return out;
}

TestWindow::TestWindow(const XServer& x, QRect geometry, QRgb color, bool dock) {
    process_.setProcessEnvironment(x.environment());
    // The colour goes as hex digits without alpha: 0xffff8800 becomes "ff8800".
    QStringList arguments{QString::number(geometry.x()), QString::number(geometry.y()),
                          QString::number(geometry.width()), QString::number(geometry.height()),
                          QString::number(color & 0xffffff, 16)};
    if (dock) arguments << QStringLiteral("dock");
    process_.start(QStringLiteral(TEST_WINDOW_BINARY), arguments);
    // The helper's first line is its window id in decimal. `canReadLine` comes first because
    // `waitForReadyRead` reports only new data and would miss a line already buffered. Without a
    // readable number the id stays 0.
    if (waitFor(
            [&] {
                return process_.canReadLine() ||
                       (process_.waitForReadyRead(50) && process_.canReadLine());
            },
            10000))
        id_ = process_.readLine().trimmed().toUInt();
}

int TestWindow::clicks() {
    // Gives a click just made up to 50 ms to be reported. Lines are consumed as they are read,
    // hence the running total in `clicks_`.
    process_.waitForReadyRead(50);
    while (process_.canReadLine()) {
        if (process_.readLine().startsWith("click")) ++clicks_;
    }
    return clicks_;
}

Terminal::Terminal(const XServer& x, int size, const QString& geometry, const QString& script)
    : x_(x) {
    process_.setProcessEnvironment(x.environment());
    // `-e` must come last, as xterm takes everything after it as the command. The sleep keeps the
    // window open once the script ends.
    process_.start(QStringLiteral("xterm"),
                   {"-T", "listing", "-fa", "Monospace", "-fs", QString::number(size), "-geometry",
                    geometry, "-e", "sh", "-c", script + QStringLiteral("; sleep 600")});
}

std::optional<QRect> Terminal::shown() {
    std::optional<QRect> window;
    if (!process_.waitForStarted() ||
        !waitFor([&] { return (window = x_.find(QStringLiteral("listing"))).has_value(); }, 20000))
        return std::nullopt;
    // Drawn: the window holds ink and has stayed the same for half a second (xterm's cursor is
    // steady), however long a busy machine takes to print and draw the listing.
    QImage last;
    QElapsedTimer unchanged;
    const bool drawn = waitFor(
        [&] {
            const QImage now = x_.grab().copy(*window);
            // The first pass always starts the timer; any later change restarts it, so `elapsed`
            // measures only the time without change.
            if (now != last || !unchanged.isValid()) unchanged.start();
            last = now;
            return unchanged.elapsed() >= 500 && hasInk(now);
        },
        20000);
    return drawn ? window : std::nullopt;
}

void Terminal::close() {
    // May run twice, from a test and then from the destructor; the second time there is no process
    // left to end.
    process_.kill();
    process_.waitForFinished();
}

TextWindow::TextWindow(const XServer& x, QRect geometry, const QStringList& lines) {
    process_.setProcessEnvironment(x.environment());
    process_.start(
        QStringLiteral(TEST_TEXT_BINARY),
        QStringList{QString::number(geometry.x()), QString::number(geometry.y()),
                    QString::number(geometry.width()), QString::number(geometry.height())} +
            lines);
    // Only the arrival of a line counts here; its content is not read.
    shown_ = waitFor(
        [&] {
            return process_.canReadLine() ||
                   (process_.waitForReadyRead(50) && process_.canReadLine());
        },
        10000);
}

TextWindow::~TextWindow() {
    process_.kill();
    process_.waitForFinished();
}

TestWindow::~TestWindow() {
    process_.kill();
    process_.waitForFinished();
}

QStringList readLines(const QImage& page, int ignoreRight) {
    TesseractRecognizer reader;
    const int width = page.width() - ignoreRight;
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    const auto inked = [&](int y) {
        for (int x = 0; x < width; ++x)
            if (gray.constScanLine(y)[x] < 128) return true;
        return false;
    };
    QStringList lines;
    // No step in the loop header: a blank row moves `y` by one, an inked band moves it past its
    // end.
    for (int y = 0; y < gray.height();) {
        if (!inked(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < gray.height() && inked(y)) ++y;
        // Four rows of margin on each side: a band on rows 40 to 59 ends with `y` at 60 and is cut
        // from row 36, 28 rows high.
        const QImage line = page.copy(0, top - 4, width, y - top + 8);
        const auto words = reader.recognizeLine(
            line.scaled(line.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // A line that cannot be read fails the test but still adds an empty string, so later lines
        // keep their index.
        EXPECT_TRUE(words.ok());
        lines << (words.ok() ? ReadingOrder::text(words.value()) : QString());
    }
    return lines;
}

bool drag(const XServer& x, QPoint from, QPoint to) {
    // A stop halfway gives the program a move with the button down before the last one: from (400,
    // 300) to (1000, 700) it passes (700, 500).
    const QPoint middle = (from + to) / 2;
    return x.run(QStringLiteral("xdotool"),
                 {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                  "1", "mousemove", QString::number(middle.x()), QString::number(middle.y()),
                  "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
}

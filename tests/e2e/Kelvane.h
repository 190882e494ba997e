#pragma once

#include "XServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The test process itself is a Qt program on the test's X server, like Kelvane.
struct OnDisplay {
    explicit OnDisplay(const XServer& x) {
        qputenv("DISPLAY", x.display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int argc = 1;
    char name[8] = "e2e";
    char* argv[1] = {name};
};

// A test that drives processes and waits with Qt timers: it runs a plain Qt application.
class EndToEnd : public ::testing::Test {
protected:
    int argc = 1;
    char name[8] = "e2e";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

// The environment for starts on a test X server with runtime and settings folders of their own,
// where no Kelvane runs yet.
class FreshSession {
public:
    explicit FreshSession(const XServer& x);
    const QString& runtime() const { return runtimePath_; }
    QProcessEnvironment environment;

private:
    QTemporaryDir runtime_, config_;
    QString runtimePath_;
};

// The real program running on a test X server, with settings and runtime folders of its own.
class Kelvane {
public:
    // `extra` adds to or overrides the environment (QT_SCALE_FACTOR, say); `program` is the
    // built one unless given.
    explicit Kelvane(const XServer& x, const QProcessEnvironment& extra = {},
                     const QString& program = QStringLiteral(KELVANE_BINARY));
    ~Kelvane();

    bool startedOk() const { return ready_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    QProcessEnvironment environment() const;
    // Runs a second `kelvane` with the given arguments; its exit code, or -1 when it had not ended
    // after 30 seconds (a copy that does not answer takes about ten to be found out).
    int runAgain(const QStringList& arguments, QByteArray* errors = nullptr) const;
    qint64 pid() const { return process_.processId(); }
    QByteArray errors() { return process_.readAllStandardError(); }

    // The overlay windows now on screen.
    std::vector<XServer::Window> overlays() const;

private:
    const XServer& x_;
    QProcessEnvironment extra_;
    QTemporaryDir runtime_, config_;
    QProcess process_;
    bool ready_ = false;
};

// Drags with the left button from `from` to `to` (device pixels), in steps as a hand would.
bool drag(const XServer& x, QPoint from, QPoint to);

// The colour the tests give another program's window.
constexpr QRgb windowColor = 0xff8800;

// A window of another process, as test-window draws it.
class TestWindow {
public:
    TestWindow(const XServer& x, QRect geometry, QRgb color, bool dock = false);
    ~TestWindow();
    uint32_t id() const { return id_; }
    // How many button presses the window has had so far.
    int clicks();

private:
    QProcess process_;
    uint32_t id_ = 0;
    int clicks_ = 0;
};

// Another program's window showing lines of text (dark on white, 32-pixel sans), at a place in
// device pixels.
// A real terminal (xterm, titled "listing") in the Monospace face at `size`, with `geometry` in
// characters and its place ("110x40+0+0"), running a shell script that prints a listing and then
// waits. `shown()` waits for its window and for the listing to be drawn.
class Terminal {
public:
    Terminal(const XServer& x, int size, const QString& geometry, const QString& script);
    ~Terminal() { close(); }
    // Where the window is; none when it did not show.
    std::optional<QRect> shown();
    void close();

private:
    const XServer& x_;
    QProcess process_;
};

class TextWindow {
public:
    TextWindow(const XServer& x, QRect geometry, const QStringList& lines);
    ~TextWindow();
    bool shown() const { return shown_; }

private:
    QProcess process_;
    bool shown_ = false;
};

// The text of a page line by line: each band of inked rows (darker than mid-grey) read by
// Tesseract on its own, at twice its size, since on a whole page Tesseract takes evenly spaced
// words for columns. `ignoreRight` columns at the right (a scroll bar) are left out.
QStringList readLines(const QImage& page, int ignoreRight = 0);

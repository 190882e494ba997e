// Scrolling capture end to end: Kelvane turns the real wheel over another program's long page.
#include "Kelvane.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <set>

namespace {

// Runs Kelvane on an X server of the test's own, drags a scrolling capture over a long page or a
// terminal, and compares what comes out with what was shown. The helper page reports its viewport
// and the clicks it receives on standard output, and readPage() gathers both into the fixture.
// scrollCapture() drags over that viewport, so showPage() has to succeed first, or the test has to
// set the viewport itself. The result is fetched through the clipboard by copiedResult(). The
// tests cover a complete stitch, a click that stops the run, the lifetime of the scrolling
// pointer, and a terminal listing.
class ScrollEndToEnd : public EndToEnd {
protected:
    XServer x;
    QTemporaryDir folder;
    QProcess page;
    QRect viewport;
    int clicks = 0;

    // The viewport starts empty and is filled when the page prints its "viewport" line, so a
    // non-empty rectangle means the page is up and its position is known. The page is handed
    // pagePath() as its last argument, and the first test loads its expected picture from there.
    bool showPage(int pageHeight) {
        page.setProcessEnvironment(x.environment());
        page.start(QStringLiteral(TEST_SCROLL_BINARY),
                   {"100", "80", "600", "500", QString::number(pageHeight), pagePath()});
        return waitFor([&] {
            readPage();
            return !viewport.isEmpty();
        });
    }
    // Takes in the complete lines that have arrived and leaves a partial one for the next call.
    // Clicks show up in the counter only after such a call, so a test calls this again just before
    // it checks the count.
    void readPage() {
        static const QRegularExpression line(
            QStringLiteral("viewport (\\d+) (\\d+) (\\d+) (\\d+)"));
        while (page.canReadLine()) {
            const QString text = QString::fromUtf8(page.readLine()).trimmed();
            if (text == u"click") ++clicks;
            if (auto m = line.match(text); m.hasMatch())
                viewport = QRect(m.captured(1).toInt(), m.captured(2).toInt(),
                                 m.captured(3).toInt(), m.captured(4).toInt());
        }
    }
    QString pagePath() const { return folder.filePath(QStringLiteral("page.png")); }
    bool xdotool(const QStringList& arguments) const {
        return x.run(QStringLiteral("xdotool"), arguments);
    }
    // Selects the page's viewport in a capture and presses S.
    bool scrollCapture(const Kelvane& kelvane) {
        // The && chain stops at the first step that fails, so no drag begins until exactly one
        // overlay is up. The drag ends at left + width because QRect::right() is one less: for x
        // 100 and width 600, right() is 699 while the far edge is 700.
        return xdotool({"key", "ctrl+shift+9"}) &&
               waitFor([&] { return kelvane.overlays().size() == 1; }) &&
               xdotool({"mousemove", QString::number(viewport.left()),
                        QString::number(viewport.top()), "mousedown", "1", "mousemove",
                        QString::number(viewport.center().x()),
                        QString::number(viewport.center().y()), "mousemove",
                        QString::number(viewport.left() + viewport.width()),
                        QString::number(viewport.top() + viewport.height()), "mouseup", "1"}) &&
               xdotool({"key", "s"});
    }
    // The page the result window copies.
    QImage copiedResult(const QRect& window) {
        // The click in the middle of the result window comes before Ctrl+C so that the key press
        // goes to that window.
        const QPoint inside = window.center();
        xdotool(
            {"mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "1"});
        xdotool({"key", "ctrl+c"});
        QImage copied;
        // The copy may not be on the clipboard yet, so each round starts a new xclip and tries
        // again until its output decodes as a PNG. If that never happens, the caller gets a null
        // image.
        waitFor([&] {
            QProcess xclip;
            xclip.setProcessEnvironment(x.environment());
            xclip.start(QStringLiteral("xclip"),
                        {"-selection", "clipboard", "-t", "image/png", "-o"});
            if (!xclip.waitForFinished(5000)) xclip.kill();
            copied = QImage::fromData(xclip.readAllStandardOutput(), "PNG");
            return !copied.isNull();
        });
        return copied;
    }
    // The page is ended and waited for here, before the members, the X server among them, are
    // destroyed. In the terminal test the page was never started, and both calls then return at
    // once.
    ~ScrollEndToEnd() override {
        page.kill();
        page.waitForFinished();
    }
};

}  // namespace

TEST_F(ScrollEndToEnd, TheWholePageComesOutStitched) {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(showPage(3000));
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(scrollCapture(kelvane));
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(
        [&] { return (window = x.find(QStringLiteral("Scrolling capture"), true)).has_value(); },
        60000));
    // Both pictures go to RGB32 so that the comparison below sees colour alone, without
    // differences in stored format or alpha.
    const QImage result = copiedResult(*window).convertToFormat(QImage::Format_RGB32);
    const QImage expected = QImage(pagePath()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(result.size(), expected.size());
    int different = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x0 = 0; x0 < expected.width(); ++x0)
            if (result.pixel(x0, y) != expected.pixel(x0, y)) ++different;
    EXPECT_EQ(different, 0);
    readPage();
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScrollEndToEnd, AClickStopsItAndNeverReachesThePage) {
    ASSERT_TRUE(x.ok());
    // At 30000 pixels the page is long enough for the capture to be still under way when the click
    // comes.
    ASSERT_TRUE(showPage(30000));
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(scrollCapture(kelvane));
    ASSERT_TRUE(
        waitFor([&] { return x.find(QStringLiteral("Kelvane scrolling"), true).has_value(); }));
    // Soon after it starts (a loaded machine scrolls a page fast), click right on the page.
    waitFor([] { return false; }, 300);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(viewport.center().x()),
                         QString::number(viewport.center().y()), "click", "1"}));
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(
        [&] { return (window = x.find(QStringLiteral("Scrolling capture"), true)).has_value(); },
        20000));
    EXPECT_FALSE(
        x.find(QStringLiteral("Kelvane scrolling"), true).has_value());  // the pill is gone
    // Read before copiedResult() makes its own click, so the count covers the stopping click
    // alone.
    readPage();
    EXPECT_EQ(clicks, 0);
    const QImage result = copiedResult(*window);
    // Stopping keeps what was gathered so far: at least one viewport's height, but less than the
    // whole page.
    EXPECT_GE(result.height(), viewport.height());
    EXPECT_LT(result.height(), 30000);
}

// The pointer a scrolling capture turns the wheel with is the program's own device on the X
// server: it goes when the program is told to stop, and a start removes one that a killed run
// left behind.
TEST_F(ScrollEndToEnd, NoScrollingPointerOutlivesTheProgram) {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(showPage(30000));
    const auto devices = [&] {
        QProcess xinput;
        xinput.setProcessEnvironment(x.environment());
        xinput.start(QStringLiteral("xinput"), {"list", "--name-only"});
        xinput.waitForFinished(5000);
        return QString::fromUtf8(xinput.readAllStandardOutput());
    };
    // Ready only when both the scrolling window is visible and the pointer device is listed, so
    // the signal arrives while there is a device to clean up.
    const auto scrolling = [&](const Kelvane& kelvane) {
        return scrollCapture(kelvane) && waitFor([&] {
                   return x.find(QStringLiteral("Kelvane scrolling"), true).has_value() &&
                          devices().contains(u"kelvane-scroll");
               });
    };
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "terminated" : "killed");
        auto kelvane = std::make_unique<Kelvane>(x);
        ASSERT_TRUE(kelvane->startedOk()) << kelvane->errors().toStdString();
        ASSERT_TRUE(scrolling(*kelvane));
        ::kill(pid_t(kelvane->pid()), signal);
        // The device list is checked only after the process has ended, since the removal on
        // SIGTERM is part of its shutdown.
        ASSERT_TRUE(waitFor([&] { return !kelvane->running(); }, 15000));
        if (signal == SIGTERM) {
            EXPECT_FALSE(devices().contains(u"kelvane-scroll")) << devices().toStdString();
            continue;
        }
        // SIGKILL can't be caught, so the program has no chance to remove its device. Finding it
        // still there proves that the next start has something to remove.
        EXPECT_TRUE(devices().contains(u"kelvane-scroll")) << "nothing ran to remove it";
        kelvane.reset();
        Kelvane next(x);
        ASSERT_TRUE(next.startedOk());
        EXPECT_TRUE(waitFor([&] { return !devices().contains(u"kelvane-scroll"); }, 10000))
            << devices().toStdString();
    }
}

// A real terminal at the end of a listing whose lines differ only in their numbers: the capture
// goes to the top first, and every line comes out whole, as the terminal showed it.
TEST_F(ScrollEndToEnd, AListingInATerminalComesOutWholeFromItsFirstLine) {
    ASSERT_TRUE(x.ok());
    // 200 lines in a 24-row terminal leave the view at the end, with most of the listing scrolled
    // off above.
    Terminal terminal(
        x, 13, QStringLiteral("50x24+60+40"),
        QStringLiteral("for i in $(seq 1 200); do printf 'item %03d of the list\\n' $i; done; "
                       "printf 'done'"));
    const std::optional<QRect> window = terminal.shown();
    ASSERT_TRUE(window);
    // No helper page runs here, so the viewport that scrollCapture() drags over is set by hand, 2
    // pixels inside the window on each side.
    viewport = window->adjusted(2, 2, -2, -2);
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(scrollCapture(kelvane));
    std::optional<QRect> result;
    ASSERT_TRUE(waitFor(
        [&] { return (result = x.find(QStringLiteral("Scrolling capture"), true)).has_value(); },
        90000));
    // This local image hides the fixture's process of the same name for the rest of the test.
    const QImage page = copiedResult(*result);
    terminal.close();
    ASSERT_FALSE(page.isNull());

    static const QRegularExpression item(QStringLiteral("item (\\d{3}) of the list"));
    // A set counts a line that was stitched in twice only once, so repeats can't make up for
    // missing lines.
    std::set<int> read;
    int previous = 0, outOfOrder = 0;
    const QString text = readLines(page).join(u'\n');
    for (const QString& line : text.split(u'\n')) {
        const auto m = item.match(line);
        if (!m.hasMatch()) continue;
        const int number = m.captured(1).toInt();
        read.insert(number);
        // A repeated number counts as well as a step back. Because previous follows even a wrong
        // reading, one misread costs one count: in 22, 28, 24, 25 only 24 is out of order.
        if (number <= previous) ++outOfOrder;
        previous = number;
    }
    // Tesseract may misread a line or two; a stitching fault loses whole screens.
    EXPECT_GE(read.size(), 195u) << text.toStdString();
    EXPECT_TRUE(read.count(1) && read.count(200));
    EXPECT_LE(outOfOrder, 2);
}

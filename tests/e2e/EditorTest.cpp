#include "Kelvane.h"
#include "core/text/TextObservation.h"
#include "platform/tesseract/TesseractRecognizer.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A 2880 × 1800 screen at scale 2, with a window of another program on it.
class EditorEndToEnd : public EndToEnd {
protected:
    XServer x{QStringLiteral("2880x1800")};

    static QProcessEnvironment scaleTwo() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        return env;
    }

    bool xdotool(const QStringList& arguments) const {
        return x.run(QStringLiteral("xdotool"), arguments);
    }
    bool drag(QPoint from, QPoint to) const { return ::drag(x, from, to); }
    QByteArray clipboard(const QString& type) const { return x.clipboard(type); }
    bool dialogShown(const QString& title) const {
        return waitFor(
            [&] {
                for (const auto& window : x.viewableTopLevels())
                    if (window.name.startsWith(title)) return true;
                return false;
            },
            20000);
    }
    bool open(const Kelvane& kelvane) const {
        return xdotool({"key", "ctrl+shift+9"}) &&
               waitFor([&] { return kelvane.overlays().size() == 1; });
    }
};

}  // namespace

TEST_F(EditorEndToEnd, DragAnAreaDrawAnArrowAndCopy) {
    ASSERT_TRUE(x.ok());
    TestWindow other(x, QRect(800, 400, 600, 500), windowColor);
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(900, 500), windowColor); }));
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const QImage before = x.grab();

    ASSERT_TRUE(open(kelvane));
    // 300 × 200 points from (200, 150) points.
    ASSERT_TRUE(drag({400, 300}, {1000, 700}));
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(drag({500, 500}, {900, 500}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));

    QImage png;
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    ASSERT_EQ(png.size(), QSize(600, 400));
    // The arrow runs from (100, 200) to (500, 200) in the picture's pixels, in the editor's red.
    for (int px : {150, 300, 450, 490}) {
        const QColor c = png.pixelColor(px, 200);
        EXPECT_GT(c.red(), 230) << px;
        EXPECT_LT(c.green(), 90) << px;
    }
    // Away from it, the picture is the screen as it was, pixel for pixel.
    for (QPoint p :
         {QPoint(0, 0), QPoint(599, 399), QPoint(450, 150), QPoint(50, 350), QPoint(420, 300)})
        EXPECT_EQ(png.pixel(p) | 0xff000000, before.pixel(p + QPoint(400, 300)) | 0xff000000)
            << p.x() << "," << p.y();
    // Kelvane keeps serving the clipboard after the capture has closed.
    EXPECT_FALSE(clipboard("image/png").isEmpty());
}

TEST_F(EditorEndToEnd, SaveThroughTheDialogAsJpeg) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    QTemporaryDir folder;
    const QString path = folder.filePath("shot.jpg");

    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({400, 300}, {800, 500}));
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    ASSERT_TRUE(dialogShown(QStringLiteral("Save Screenshot")));
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"key", "ctrl+a"}) && xdotool({"type", "--delay", "5", path}) &&
                   xdotool({"key", "Return"}) && waitFor([&] { return QFile::exists(path); }, 3000);
        },
        20000));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage saved = reader.read();
    EXPECT_EQ(saved.size(), QSize(400, 200));
    EXPECT_NEAR(saved.dotsPerMeterX() * 0.0254, 144, 0.5);
}

// Saving without asking: Ctrl+S writes the pattern's first free name into the chosen folder at
// once, the pixels of the area; with "Copy and save", Return copies and saves the next one.
TEST_F(EditorEndToEnd, SaveWithoutAskingIntoTheChosenFolder) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    QTemporaryDir folder;
    {
        QSettings settings(kelvane.environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                               QStringLiteral("/Kelvane/Kelvane.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("SaveMode"), QStringLiteral("folder"));
        settings.setValue(QStringLiteral("SaveFolder"), folder.path());
        settings.setValue(QStringLiteral("SaveNamePattern"), QStringLiteral("shot {n}"));
        settings.setValue(QStringLiteral("AfterReturn"), QStringLiteral("copy-and-save"));
    }
    const QImage screen = x.grab();

    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({400, 300}, {800, 500}));
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    const QString first = folder.filePath("shot 1.png");
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty() && QFile::exists(first); }));
    const QImage saved = QImage(first).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved, screen.copy(400, 300, 400, 200).convertToFormat(QImage::Format_RGB32));

    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({100, 100}, {300, 200}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const QString second = folder.filePath("shot 2.png");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(second); }));
    EXPECT_EQ(QImage(second).size(), QSize(200, 100));
    EXPECT_EQ(QImage::fromData(clipboard("image/png")).size(), QSize(200, 100));
}

TEST_F(EditorEndToEnd, PrintAWideAreaToAPdfInLandscape) {
    ASSERT_TRUE(x.ok());
    // With no printers, the print dialog offers a PDF file in the home folder.
    QTemporaryDir home;
    QProcessEnvironment env = scaleTwo();
    env.insert(QStringLiteral("HOME"), home.path());
    Kelvane kelvane(x, env);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();

    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({400, 300}, {1400, 600}));
    ASSERT_TRUE(xdotool({"key", "ctrl+p"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    ASSERT_TRUE(dialogShown(QStringLiteral("Print Screenshot")));
    const QString pdf = home.filePath(QStringLiteral("print.pdf"));
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"key", "Return"}) &&
                   waitFor([&] { return QFileInfo(pdf).size() > 0; }, 3000);
        },
        20000));
    QFile file(pdf);
    ASSERT_TRUE(waitFor(
        [&] { return file.open(QIODevice::ReadOnly) && file.readAll().contains("%%EOF"); }));
    file.seek(0);
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
    const QRegularExpression box(R"(/MediaBox \[\s*0 0 ([\d.]+) ([\d.]+)\s*\])");
    const auto match = box.match(QString::fromLatin1(bytes));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_GT(match.captured(1).toDouble(), match.captured(2).toDouble());
}

TEST_F(EditorEndToEnd, ToolButtonPaletteAndCopyButton) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const auto click = [&](QPoint at) {
        return xdotool(
            {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    };

    ASSERT_TRUE(open(kelvane));
    // The selection (200, 150)–(500, 350) in points. By the bars' placement rules the tool bar
    // stands at (510, 4) and the action bar at (4, 360); the palette opens left of the tool bar
    // at (314, 367). Positions below are device pixels, twice the points.
    ASSERT_TRUE(drag({400, 300}, {1000, 700}));
    ASSERT_TRUE(click({1060, 184}));          // Arrow: third button of the first group
    ASSERT_TRUE(click({1060, 852}));          // Color: the third group
    ASSERT_TRUE(click({678, 852}));           // the sixth colour, blue
    ASSERT_TRUE(xdotool({"key", "Escape"}));  // closes the palette only
    ASSERT_TRUE(drag({500, 500}, {900, 500}));
    ASSERT_TRUE(click({972, 760}));  // Copy: first button of the fifth group
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));

    QImage png;
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    ASSERT_EQ(png.size(), QSize(600, 400));
    const QColor blue = QColor::fromRgbF(0.04f, 0.52f, 1);
    for (int px : {150, 300, 450}) {
        const QColor c = png.pixelColor(px, 200);
        EXPECT_NEAR(c.red(), blue.red(), 12) << px;
        EXPECT_NEAR(c.green(), blue.green(), 12) << px;
        EXPECT_NEAR(c.blue(), blue.blue(), 12) << px;
    }
}

TEST_F(EditorEndToEnd, CReadsTheDevicePixelUnderThePointerAtEveryScale) {
    ASSERT_TRUE(x.ok());
    // One white device pixel at odd coordinates, which no whole point reaches at these scales.
    TestWindow pixel(x, QRect(1213, 539, 1, 1), 0xffffff);
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(1213, 539), 0xffffff); }));
    const QRgb background = x.grab().pixel(1214, 539);
    ASSERT_FALSE(near(background, 0xffffff));
    const QString beside =
        QStringLiteral("#%1").arg(background & 0xffffff, 6, 16, QChar(u'0')).toUpper();

    for (const char* scale : {"2", "1.5"}) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        Kelvane kelvane(x, env);
        ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
        ASSERT_TRUE(open(kelvane)) << scale;
        // Each read differs from the one before, so a stale clipboard never passes.
        const auto colourAt = [&](int px, int py, const QString& expected) {
            xdotool({"mousemove", QString::number(px), QString::number(py), "key", "c"});
            QString colour;
            waitFor(
                [&] {
                    colour = x.clipboardText();
                    return colour == expected;
                },
                3000);
            return colour;
        };
        const QString white = QStringLiteral("#FFFFFF");
        EXPECT_EQ(colourAt(1213, 539, white).toStdString(), "#FFFFFF") << scale;
        EXPECT_EQ(colourAt(1214, 539, beside), beside) << scale;
        EXPECT_EQ(colourAt(1213, 539, white).toStdString(), "#FFFFFF") << scale;
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    }
}

TEST_F(EditorEndToEnd, MessagesWithoutACompositorHaveCleanRoundEnds) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const QRgb background = x.grab().pixel(10, 10);
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({400, 300}, {800, 500}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    std::optional<QRect> message;
    QImage shot;
    ASSERT_TRUE(waitFor([&] {
        // The copy's message, over the screen once the editor is gone (not the message shown
        // at start, over the editor's dimmed screen).
        if (!kelvane.overlays().empty()) return false;
        for (const auto& window : x.viewableTopLevels())
            if (window.name.startsWith(QStringLiteral("Kelvane Message")))
                message = window.geometry;
        if (!message) return false;
        shot = x.grab();
        const QPoint inside(message->left() + message->height() / 4, message->center().y());
        return !near(shot.pixel(inside), background);
    }));
    const QRect pill = *message;
    const QRgb fill = shot.pixel(pill.left() + pill.height() / 4, pill.center().y());
    // The round ends are the message's colour or the screen behind it, nothing between (no
    // black fringe), and their outline steps by single device pixels.
    bool oddEdge = false;
    for (int y = pill.top(); y <= pill.bottom(); ++y) {
        std::optional<int> edge;
        for (int x = pill.left(); x < pill.left() + pill.height() * 2 / 5; ++x) {
            const QRgb pixel = shot.pixel(x, y);
            EXPECT_TRUE(near(pixel, background) || near(pixel, fill))
                << x - pill.left() << "," << y - pill.top() << " " << std::hex << pixel;
            if (!edge && near(pixel, fill)) edge = x - pill.left();
        }
        if (edge && *edge % 2) oddEdge = true;
    }
    EXPECT_TRUE(oddEdge);
}

// Two 1024 × 768 screens side by side.
class EditorTwoScreens : public EndToEnd {
protected:
    XServer x{QStringLiteral("2048x768"), {QRect(0, 0, 1024, 768), QRect(1024, 0, 1024, 768)}};

    bool xdotool(const QStringList& arguments) const {
        return x.run(QStringLiteral("xdotool"), arguments);
    }
    // Drags with the left button, by way of a point 50 pixels short of the end.
    bool dragOut(QPoint from, QPoint to) const {
        return xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()),
                        "mousedown", "1", "mousemove", QString::number(to.x() - 50),
                        QString::number(to.y() - 50), "mousemove", QString::number(to.x()),
                        QString::number(to.y()), "mouseup", "1"});
    }
};

TEST_F(EditorTwoScreens, AnAreaOnOneScreenClearsTheOther) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const QRgb background = x.grab().pixel(200, 200);
    const auto lit = [&](QPoint p) { return near(x.grab().pixel(p), background); };

    ASSERT_TRUE(xdotool({"mousemove", "500", "400", "key", "ctrl+shift+9"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 2; }));
    ASSERT_TRUE(dragOut({100, 100}, {400, 300}));
    ASSERT_TRUE(waitFor([&] { return lit({200, 200}); }));
    ASSERT_TRUE(dragOut({1200, 100}, {1500, 300}));
    ASSERT_TRUE(waitFor([&] { return lit({1300, 200}) && !lit({200, 200}); }));
    // The keys now go to the screen worked on: R and a drag make a rectangle there.
    ASSERT_TRUE(xdotool({"key", "r"}));
    ASSERT_TRUE(dragOut({1250, 150}, {1450, 250}));
    ASSERT_TRUE(waitFor([&] {
        const QColor edge = QColor::fromRgb(x.grab().pixel(1350, 150));
        return edge.red() > 200 && edge.green() < 100;
    }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
}

// A copy encodes the frozen screen's own memory and lets the other screen's go meanwhile: copies
// in a row, each on a screen that shows something new, are each that screen as it now is.
TEST_F(EditorTwoScreens, CopiesInARowAreEachTheScreenAsItIsNow) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const struct {
        QRect window, area;  // the area is dragged out; the window's colour changes each round
        QRgb color;
        bool mark;
    } rounds[] = {
        {QRect(100, 100, 500, 400), QRect(50, 50, 600, 500), 0xc82828, false},
        {QRect(1200, 100, 500, 400), QRect(1150, 50, 600, 500), 0x28a028, true},
        {QRect(150, 200, 400, 300), QRect(50, 50, 600, 500), 0x2828c8, true},
        {QRect(1300, 150, 300, 300), QRect(1150, 50, 600, 500), 0xdcc828, false},
    };
    for (const auto& round : rounds) {
        const TestWindow window(x, round.window, round.color);
        ASSERT_TRUE(
            waitFor([&] { return near(x.grab().pixel(round.window.center()), round.color); }));
        const QImage before = x.grab();
        ASSERT_TRUE(xdotool({"mousemove", QString::number(round.area.center().x()),
                             QString::number(round.area.center().y()), "key", "ctrl+shift+9"}));
        ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 2; }));
        const QPoint a = round.area.topLeft();
        ASSERT_TRUE(dragOut(a, round.area.bottomRight() + QPoint(1, 1)));
        if (round.mark) {  // a rectangle along the area's top, 20 pixels down
            ASSERT_TRUE(xdotool({"key", "r", "mousemove", QString::number(a.x() + 20),
                                 QString::number(a.y() + 20), "mousedown", "1", "mousemove",
                                 QString::number(a.x() + 200), QString::number(a.y() + 60),
                                 "mouseup", "1"}));
        }
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
        QImage png;
        ASSERT_TRUE(waitFor([&] { return png.loadFromData(x.clipboard("image/png"), "PNG"); }));
        ASSERT_EQ(png.size(), round.area.size());
        // Below the mark, every pixel is the screen's own.
        const QImage expected = before.copy(round.area.adjusted(0, 100, 0, 0));
        EXPECT_EQ(
            png.copy(0, 100, png.width(), png.height() - 100).convertToFormat(QImage::Format_RGB32),
            expected.convertToFormat(QImage::Format_RGB32))
            << round.area.x() << "," << round.area.y();
        if (round.mark) {
            const QColor edge = png.pixelColor(100, 20);
            EXPECT_TRUE(edge.red() > 200 && edge.green() < 100) << edge.name().toStdString();
        }
    }
}

// The text of the area in reading order, in the languages chosen: with German, umlauts and ß
// come out exactly as the window shows them (English alone reads "Gr6éere StraBen").
TEST_F(EditorEndToEnd, CopyTextPutsTheTextOfTheAreaOnTheClipboard) {
    ASSERT_TRUE(x.ok());
    struct Case {
        QStringList lines, languages;
        int width;
    };
    const bool german =
        QFile::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata"));
    EXPECT_TRUE(german) << "needs tesseract-ocr-deu, which the test setup installs";
    QList<Case> cases{
        {{"Kelvane reads the text on screen", "and copies it in reading order"}, {}, 1000}};
    if (german)
        cases.append({{QStringLiteral("Größere Straßen führen über Brücken"),
                       QStringLiteral("Äpfel und Öl für die Küche")},
                      {"deu", "eng"},
                      1300});
    for (const Case& c : cases) {
        TextWindow text(x, QRect(400, 300, c.width, 200), c.lines);
        ASSERT_TRUE(text.shown());
        Kelvane kelvane(x, scaleTwo());
        ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
        if (!c.languages.isEmpty())
            QSettings(kelvane.environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                          QStringLiteral("/Kelvane/Kelvane.conf"),
                      QSettings::IniFormat)
                .setValue(QStringLiteral("TextLanguages"), c.languages);
        ASSERT_TRUE(open(kelvane));
        ASSERT_TRUE(drag({380, 280}, {420 + c.width, 520}));
        ASSERT_TRUE(xdotool({"key", "ctrl+shift+c"}));
        // The editor closes at once; the text follows when it has been read.
        ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
        QString copied;
        waitFor(
            [&] {
                copied = x.clipboardText();
                return !copied.isEmpty();
            },
            15000);
        EXPECT_EQ(copied.toStdString(), c.lines.join(u'\n').toStdString());
    }
}

TEST_F(EditorEndToEnd, FindTypeHighlightAndCopy) {
    ASSERT_TRUE(x.ok());
    TextWindow text(x, QRect(400, 300, 1000, 200), {"Kelvane finds words", "and marks them"});
    ASSERT_TRUE(text.shown());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({380, 280}, {1420, 520}));
    ASSERT_TRUE(xdotool({"key", "ctrl+f"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "marks"}));
    // Ctrl+Return highlights once the text has been read and closes the bar; then Return copies.
    // Before that, Return only steps through the (still missing) places.
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"key", "ctrl+Return", "Return"});
            return waitFor([&] { return kelvane.overlays().empty(); }, 500);
        },
        20000));
    QImage png;
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    ASSERT_EQ(png.size(), QSize(1040, 240));
    // The word "marks" (second line, after "and ") is under a yellow marker; "finds" is not.
    const auto yellowIn = [&](QRect box) {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x0 = box.left(); x0 <= box.right(); ++x0) {
                const QColor c = png.pixelColor(x0, y);
                if (c.red() > 200 && c.green() > 180 && c.blue() < 170) ++count;
            }
        return count;
    };
    EXPECT_GT(yellowIn(QRect(120, 100, 110, 30)), 500);
    EXPECT_EQ(yellowIn(QRect(180, 40, 100, 30)), 0);
}

TEST_F(EditorEndToEnd, HidePersonalInfoBeforeCopying) {
    ASSERT_TRUE(x.ok());
    TextWindow text(x, QRect(400, 300, 1200, 200),
                    {"Write to ann.lee@example.com today", "Plain words stay as they are"});
    ASSERT_TRUE(text.shown());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({380, 280}, {1620, 520}));
    ASSERT_TRUE(xdotool({"key", "h"}));
    // Return copies only once the hiding is done (the editor is busy until then).
    QImage png;
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"key", "Return"});
            return waitFor([&] { return kelvane.overlays().empty(); }, 500);
        },
        30000));
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    ASSERT_EQ(png.size(), QSize(1240, 240));
    const auto darkest = [&](QRect box) {
        int low = 255;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x0 = box.left(); x0 <= box.right(); ++x0)
                low = std::min(low, qGray(png.pixel(x0, y)));
        return low;
    };
    // The address (first line, after "Write to ") holds no ink; the second line is untouched.
    EXPECT_GT(darkest(QRect(230, 50, 300, 30)), 110);
    EXPECT_LT(darkest(QRect(50, 110, 300, 30)), 60);
}

// A real terminal over the whole screen, as someone would hide before sharing it: the picture
// that is copied is read again, and no address may still be there to read.
TEST_F(EditorEndToEnd, HidingAWholeScreenTerminalLeavesNoAddressReadable) {
    ASSERT_TRUE(x.ok());
    Terminal terminal(x, 11, QStringLiteral("110x40+0+0"),
                      QStringLiteral("for i in $(seq 1 36); do printf 'line %d: invoice for "
                                     "jane.doe%d@example.com, call 555-010-10%02d, due "
                                     "soon\\n' $i $i $i; done"));
    ASSERT_TRUE(terminal.shown());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"key", "h"}));
    QImage png;
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"key", "ctrl+c"});
            return waitFor([&] { return kelvane.overlays().empty(); }, 500);
        },
        60000));
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    terminal.close();

    TesseractRecognizer reader;
    const QImage twice =
        png.scaled(png.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto lines = reader.recognize(twice);
    ASSERT_TRUE(lines.ok());
    const QString text = ReadingOrder::text(lines.value());
    EXPECT_TRUE(text.contains(u"invoice") || text.contains(u"soon"))
        << "the rest is still there to read: " << text.toStdString();
    EXPECT_FALSE(text.contains(u"example")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"555-010")) << text.toStdString();
}

// The last area comes back to the pixel, at once or after a countdown whose pill, shown over the
// area, is not in the picture; Escape calls a countdown off.
TEST_F(EditorEndToEnd, TheLastAreaAgainAndACountdownThatStaysOutOfThePicture) {
    ASSERT_TRUE(x.ok());
    TestWindow other(x, QRect(800, 400, 600, 500), windowColor);
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(900, 500), windowColor); }));
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const QImage before = x.grab().convertToFormat(QImage::Format_RGB32);
    const QImage area = before.copy(600, 300, 1000, 700);
    const auto copied = [&] {
        QImage png;
        waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); });
        png = png.convertToFormat(QImage::Format_RGB32);
        return png;
    };
    // Another program takes the clipboard, so each copy is seen afresh.
    const auto clearClipboard = [&] {
        return x.run(QStringLiteral("xclip"), {"-selection", "clipboard", "/dev/null"});
    };

    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({600, 300}, {1600, 1000}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    EXPECT_EQ(copied(), area);
    ASSERT_TRUE(clearClipboard());

    const QProcessEnvironment environment = kelvane.environment();
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KELVANE_BINARY), arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(run({"--capture", "--last"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    EXPECT_EQ(copied(), area);
    ASSERT_TRUE(clearClipboard());

    // The pill shows beside the pointer, inside the area.
    ASSERT_TRUE(xdotool({"mousemove", "900", "600"}));
    ASSERT_TRUE(run({"--capture", "--last", "--delay", "2"}));
    std::optional<QRect> pill;
    ASSERT_TRUE(waitFor([&] {
        return (pill = x.find(QStringLiteral("Kelvane Countdown"), true)) != std::nullopt;
    }));
    EXPECT_TRUE(QRect(600, 300, 1000, 700).intersects(*pill)) << pill->x() << "," << pill->y();
    EXPECT_TRUE(kelvane.overlays().empty());
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }, 5000));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    EXPECT_EQ(copied(), area);

    ASSERT_TRUE(run({"--capture", "--delay", "3"}));
    ASSERT_TRUE(
        waitFor([&] { return x.find(QStringLiteral("Kelvane Countdown"), true).has_value(); }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return !x.find(QStringLiteral("Kelvane Countdown"), true); }));
    waitFor([] { return false; }, 3500);
    EXPECT_TRUE(kelvane.overlays().empty());
}

// A real photo opened from the command line: its editor's copy is the photo's own pixels; what is
// not a picture is refused in the terminal.
TEST_F(EditorEndToEnd, APhotoOpenedToMarkUpCopiesAtItsOwnPixels) {
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    const QString photo = QStringLiteral(KELVANE_FIXTURES "/faces/three-on-a-sofa.jpg");
    QProcess edit;
    edit.setProcessEnvironment(kelvane.environment());
    edit.start(QStringLiteral(KELVANE_BINARY), {"--edit", photo});
    ASSERT_TRUE(edit.waitForFinished(20000));
    EXPECT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();
    ASSERT_TRUE(
        waitFor([&] { return x.find(QStringLiteral("three-on-a-sofa.jpg"), true).has_value(); }));
    ASSERT_TRUE(waitFor([&] {
        return xdotool({"key", "Return"}) && !x.find("three-on-a-sofa.jpg", true);
    }));
    QImage png;
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    QImageReader reader(photo);
    reader.setAutoTransform(true);  // as the photo shows in any viewer
    QImage shown = reader.read().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(png.size(), shown.size());
    // The pixels, whatever colour space the photo names.
    QImage copied = png.convertToFormat(QImage::Format_RGB32);
    copied.setColorSpace(shown.colorSpace());
    EXPECT_EQ(copied, shown);

    QTemporaryDir folder;
    edit.start(QStringLiteral(KELVANE_BINARY), {"--edit", folder.path()});
    ASSERT_TRUE(edit.waitForFinished(20000));
    EXPECT_EQ(edit.exitCode(), 1);
    EXPECT_EQ(edit.readAllStandardError(),
              QStringLiteral("kelvane: “%1” is a folder, not a picture.\n")
                  .arg(QFileInfo(folder.path()).fileName())
                  .toUtf8());
}

// Kelvane's own messages are never in its pictures, whether a whole-screen shot or a capture is
// asked for while one shows: the window beneath has drawn itself again by the time the screen is
// read.
TEST_F(EditorEndToEnd, ItsOwnMessagesAreNeverInItsPictures) {
    ASSERT_TRUE(x.ok());
    TestWindow beneath(x, QRect(400, 1000, 2080, 800), windowColor);
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(1440, 1600), windowColor); }));
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    // Where a message is, once it is drawn.
    std::function<bool(const QImage&, const QRect&)> clean;
    const auto message = [&] {
        std::optional<QRect> shown;
        waitFor(
            [&] {
                shown = x.find(QStringLiteral("Kelvane Message"), true);
                return shown && !clean(x.grab(), *shown);
            },
            10000);
        return shown;
    };
    clean = [&](const QImage& picture, const QRect& where) {
        for (int y = where.top(); y <= where.bottom(); y += 3)
            for (int x = where.left(); x <= where.right(); x += 3)
                if (!near(picture.pixel(x, y), windowColor)) return false;
        return true;
    };
    // The note of a start without a tray is on screen: a whole-screen shot of the running copy.
    const std::optional<QRect> note = message();
    ASSERT_TRUE(note);
    QTemporaryDir folder;
    const QString shot = folder.filePath("shot.png");
    QProcess full;
    full.setProcessEnvironment(kelvane.environment());
    full.start(QStringLiteral(KELVANE_BINARY), {"--full", "--output", shot});
    ASSERT_TRUE(full.waitForFinished(20000));
    ASSERT_EQ(full.exitCode(), 0) << full.readAllStandardError().toStdString();
    EXPECT_TRUE(clean(QImage(shot), *note));

    // "Copied to clipboard" is on screen: a capture at once.
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "Return"}));
    const std::optional<QRect> copied = message();
    ASSERT_TRUE(copied);
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "Return"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    QImage png;
    ASSERT_TRUE(waitFor([&] { return png.loadFromData(clipboard("image/png"), "PNG"); }));
    ASSERT_EQ(png.size(), QSize(2880, 1800));
    EXPECT_TRUE(clean(png, *copied));
}

TEST_F(EditorEndToEnd, APinFloatsWhereTheSelectionWas) {
    ASSERT_TRUE(x.ok());
    const QRgb background = x.grab().pixel(100, 100);
    auto window = std::make_unique<TestWindow>(x, QRect(800, 600, 400, 300), windowColor);
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(1000, 750), windowColor); }));
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(open(kelvane));
    // Half over the window, half over the desktop.
    ASSERT_TRUE(drag({1000, 700}, {1400, 900}));
    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& top : x.viewableTopLevels())
            if (top.name.startsWith("Kelvane pin")) return true;
        return false;
    }));
    // With the window gone, the pin still shows it where the selection was, and only there.
    window.reset();
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(900, 650), background); }));
    const QImage screen = x.grab();
    EXPECT_TRUE(near(screen.pixel(1100, 800), windowColor));  // inside the pin, over the window
    EXPECT_TRUE(near(screen.pixel(1300, 800), background));   // inside the pin, over the desktop
    EXPECT_TRUE(near(screen.pixel(1190, 710), windowColor));
    EXPECT_TRUE(near(screen.pixel(1190, 690), background));  // just above the pin
    EXPECT_TRUE(near(screen.pixel(990, 800), background));   // just left of it
}

TEST_F(EditorEndToEnd, APinLetsClicksThroughUntilTheTrayMenuTakesThemBack) {
    ASSERT_TRUE(x.ok());
    QProcess tray;
    tray.setProcessEnvironment(x.environment());
    tray.start(QStringLiteral("trayer"),
               {"--edge", "bottom", "--widthtype", "pixel", "--width", "100"});
    ASSERT_TRUE(tray.waitForStarted());
    TestWindow below(x, QRect(800, 600, 400, 300), windowColor);
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(1000, 750), windowColor); }));
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    std::optional<QRect> icon;
    ASSERT_TRUE(
        waitFor([&] { return (icon = x.find(QStringLiteral("Kelvane"))).has_value(); }, 10000));
    ASSERT_TRUE(open(kelvane));
    ASSERT_TRUE(drag({900, 650}, {1100, 850}));
    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& top : x.viewableTopLevels())
            if (top.name.startsWith("Kelvane pin")) return true;
        return false;
    }));
    // A click on the pin, then one on the window beside the pin: once the second has arrived,
    // the first has too if it passed through. Answers how many of the two arrived.
    const auto clickPinThenBeside = [&] {
        const int before = below.clicks();
        xdotool(
            {"mousemove", "1000", "750", "click", "1", "mousemove", "1150", "880", "click", "1"});
        waitFor([&] { return below.clicks() > before; }, 3000);
        return below.clicks() - before;
    };
    EXPECT_EQ(clickPinThenBeside(), 1);  // the pin takes its click
    ASSERT_TRUE(xdotool({"mousemove", "1000", "750", "key", "t"}));
    ASSERT_TRUE(waitFor([&] { return clickPinThenBeside() == 2; }));

    // "Make Pins Clickable" in the tray menu: the fourth item from the bottom (above "Check for
    // Updates…", "Kelvane Website" and "Quit Kelvane") while a pin lets clicks through.
    const QPoint at = icon->center();
    const QRgb beforeMenu = x.grab().pixel(at.x() + 40, at.y() - 60);
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"}));
    ASSERT_TRUE(
        waitFor([&] { return !near(x.grab().pixel(at.x() + 40, at.y() - 60), beforeMenu, 10); }));
    QStringList keys{"key", "--delay", "60"};
    for (int i = 0; i < 4; ++i) keys << "Up";
    keys << "Return";
    ASSERT_TRUE(xdotool(keys));
    EXPECT_TRUE(waitFor([&] { return clickPinThenBeside() == 1; }));
    tray.kill();
    tray.waitForFinished();
}

TEST_F(EditorEndToEnd, UnderAWindowManagerPinsTakeClicksLetThemThroughAndShowOnEveryWorkspace) {
    ASSERT_TRUE(x.ok());
    QProcess wm;
    wm.setProcessEnvironment(x.environment());
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.waitForStarted());
    TestWindow below(x, QRect(800, 600, 400, 300), windowColor);
    std::optional<QRect> client;
    ASSERT_TRUE(waitFor(
        [&] {
            client = x.find(QStringLiteral("kelvane-test-window"));
            return client && near(x.grab().pixel(client->center()), windowColor);
        },
        10000));
    Kelvane kelvane(x, scaleTwo());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    // Under a window manager the program's windows sit inside frames: looked for in the tree.
    const auto shown = [&](const char* title) { return x.find(title, true).has_value(); };
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+9"}));
    ASSERT_TRUE(waitFor([&] { return shown("Kelvane Capture"); }));
    const QPoint centre = client->center();
    ASSERT_TRUE(drag(centre - QPoint(100, 100), centre + QPoint(100, 100)));
    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(waitFor([&] { return shown("Kelvane pin") && !shown("Kelvane Capture"); }));
    // A click on the pin, then one beside it on the window below: once the second has arrived,
    // the first has too if it passed through. Each round clicks a little further along, so two
    // rounds never make a double-click (which closes the pin).
    const QPoint beside = client->bottomRight() - QPoint(20, 20);
    int round = 0;
    const auto clickPinThenBeside = [&] {
        const int before = below.clicks();
        const QPoint onPin = centre + QPoint(-80 + 20 * (round++ % 9), 0);
        xdotool({"mousemove", QString::number(onPin.x()), QString::number(onPin.y()), "click", "1",
                 "mousemove", QString::number(beside.x()), QString::number(beside.y()), "click",
                 "1"});
        waitFor([&] { return below.clicks() > before; }, 5000);
        return below.clicks() - before;
    };
    // Clicks on the pin are its own, and leave the pointer free (a window move started on the
    // press would hold it until another release).
    EXPECT_EQ(clickPinThenBeside(), 1);
    EXPECT_EQ(clickPinThenBeside(), 1);
    // T (the pin has the keyboard after a click) lets them through.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y() + 40),
                         "click", "1", "key", "t"}));
    EXPECT_TRUE(waitFor([&] { return clickPinThenBeside() == 2; }));
    // Without a tray menu, the command line takes them back.
    EXPECT_EQ(kelvane.runAgain({"--pins-clickable"}), 0);
    EXPECT_TRUE(waitFor([&] { return clickPinThenBeside() == 1; }));
    EXPECT_TRUE(shown("Kelvane pin"));
    // On another workspace the window below is gone; the pin, a reference, is still there.
    ASSERT_TRUE(xdotool({"set_desktop", "1"}));
    EXPECT_TRUE(waitFor([&] { return !shown("kelvane-test-window"); }));
    EXPECT_TRUE(shown("Kelvane pin"));
    wm.kill();
    wm.waitForFinished();
}

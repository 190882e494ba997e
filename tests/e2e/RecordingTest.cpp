// Screen recording on a real X server: a window of ours shows a counter that changes at 30 Hz,
// the recorder records its area, and the file is read back with FFmpeg's libraries.
#include "FileSizeLimit.h"
#include "Kelvane.h"
#include "platform/Platform.h"
#include "platform/ffmpeg/FfmpegVideo.h"
#include "app/recording/GifMaker.h"
#include "app/recording/Recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

constexpr int bits = 12;
const QColor windowColour(40, 40, 40);

// Shows its counter as a row of black and white blocks, one a bit, with a coloured square in
// each corner; counts at 30 Hz.
class CounterWindow : public QRasterWindow {
public:
    // `noisy`: a part of it is new noise in each frame, which no encoder can make small.
    explicit CounterWindow(const QRect& geometry, bool noisy = false) : noisy_(noisy) {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(geometry);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++count_;
            update();
        });
        timer_.start(33);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(), size()), windowColour);
        for (int bit = 0; bit < bits; ++bit)
            p.fillRect(blockAt(bit), (count_ >> bit) & 1 ? Qt::white : Qt::black);
        const int w = width(), h = height();
        p.fillRect(0, 0, 12, 12, Qt::red);
        p.fillRect(w - 12, 0, 12, 12, Qt::green);
        p.fillRect(0, h - 12, 12, 12, Qt::blue);
        p.fillRect(w - 12, h - 12, 12, 12, Qt::yellow);
        if (noisy_) {
            QImage noise(200, 100, QImage::Format_RGB32);
            for (int y = 0; y < noise.height(); ++y)
                for (int x = 0; x < noise.width(); ++x)
                    noise.setPixel(x, y,
                                   qRgb(std::rand() & 255, std::rand() & 255, std::rand() & 255));
            p.drawImage(100, 80, noise);
        }
    }

public:
    static QRect blockAt(int bit) { return QRect(20 + bit * 28, 40, 24, 24); }

private:
    QTimer timer_;
    int count_ = 0;
    bool noisy_ = false;
};

int counterIn(const QImage& frame) {
    int count = 0;
    for (int bit = 0; bit < bits; ++bit)
        if (qGray(frame.pixel(CounterWindow::blockAt(bit).center())) > 128) count |= 1 << bit;
    return count;
}

bool looksLike(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) < 60 &&
           std::abs(qGreen(pixel) - colour.green()) < 60 &&
           std::abs(qBlue(pixel) - colour.blue()) < 60;
}

struct Decoded {
    std::vector<QImage> frames;
    std::vector<qint64> times;
};

Decoded decode(const QString& path) {
    Decoded decoded;
    FfmpegVideo codecs;
    const Status read = codecs.read(path, [&](const QImage& frame, qint64 ms) {
        decoded.frames.push_back(frame.copy());
        decoded.times.push_back(ms);
        return true;
    });
    EXPECT_TRUE(read.ok()) << (read ? "" : read.failure().message.toStdString());
    return decoded;
}

// The outcome of recording `area` for `seconds` (or until it stops by itself).
Recorder::Outcome record(FfmpegVideo& codecs, const QRect& area, Recorder::Options options,
                         int milliseconds, bool pointer = true,
                         const std::function<void(Recorder&)>& meanwhile = {}) {
    auto source = Platform::createFrameSource(QGuiApplication::primaryScreen(), area, pointer);
    EXPECT_TRUE(source.ok());
    if (!source) return {};
    Recorder recorder(std::move(source).value(), codecs, options);
    std::optional<Recorder::Outcome> outcome;
    QObject::connect(&recorder, &Recorder::finished,
                     [&](const Recorder::Outcome& done) { outcome = done; });
    const Status started = recorder.start();
    EXPECT_TRUE(started.ok()) << (started ? "" : started.failure().message.toStdString());
    if (!started) return {};
    if (meanwhile) meanwhile(recorder);
    waitFor([&] { return outcome.has_value(); }, milliseconds);
    recorder.stop();
    EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }, 20000));
    return outcome.value_or(Recorder::Outcome{});
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok());
        app = std::make_unique<QGuiApplication>(display.argc, display.argv);
        window = std::make_unique<CounterWindow>(area);
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->isExposed(); }));
        // The pointer where the video should show it, clear of the blocks and the corners.
        ASSERT_TRUE(x.run("xdotool", {"mousemove", "500", "260"}));
        waitFor([] { return false; }, 300);
    }

    XServer x{QStringLiteral("1280x800")};
    OnDisplay display{x};
    std::unique_ptr<QGuiApplication> app;
    const QRect area{200, 150, 400, 200};
    std::unique_ptr<CounterWindow> window;
    QTemporaryDir folder;
    FfmpegVideo codecs;
};

}  // namespace

TEST_F(Recording, AWindowIsRecordedFrameByFrameInOrderWithThePointerAndMadeAGif) {
    Recorder::Options options;
    options.path = folder.filePath("counter.webm");
    const Recorder::Outcome outcome = record(codecs, area, options, 3000);
    EXPECT_EQ(outcome.problem, QString());
    EXPECT_FALSE(outcome.reachedLongest);

    const Decoded video = decode(options.path);
    ASSERT_GE(video.frames.size(), 2u);
    EXPECT_NEAR(double(video.frames.size()), 90.0, 9.0) << "30 frames a second for 3 s";
    EXPECT_NEAR(double(video.times.back()), 3000.0, 300.0);
    EXPECT_EQ(qint64(video.frames.size()), outcome.frames);
    EXPECT_EQ(video.frames.front().size(), area.size());
    int increases = 0;
    for (size_t i = 1; i < video.frames.size(); ++i) {
        const int before = counterIn(video.frames[i - 1]), now = counterIn(video.frames[i]);
        EXPECT_GE(now, before) << "frame " << i;
        increases += now > before;
    }
    EXPECT_GT(increases, 60);
    // Exactly the area: each corner's square is in the video's corner.
    const QImage& last = video.frames.back();
    const int w = last.width() - 1, h = last.height() - 1;
    EXPECT_TRUE(looksLike(last.pixel(3, 3), Qt::red));
    EXPECT_TRUE(looksLike(last.pixel(w - 3, 3), Qt::green));
    EXPECT_TRUE(looksLike(last.pixel(3, h - 3), Qt::blue));
    EXPECT_TRUE(looksLike(last.pixel(w - 3, h - 3), Qt::yellow));
    EXPECT_TRUE(looksLike(last.pixel(20, 20), windowColour)) << "nothing around the area";
    // The pointer is drawn where it is (500, 260 on the screen): something that is not the
    // window's windowColour just below and right of its tip.
    const QPoint tip = QPoint(500, 260) - area.topLeft();
    int drawn = 0;
    for (int dy = 0; dy < 10; ++dy)
        for (int dx = 0; dx < 10; ++dx)
            drawn += !looksLike(last.pixel(tip + QPoint(dx, dy)), windowColour);
    EXPECT_GT(drawn, 10);
    // And left out when the setting says so.
    Recorder::Options bare;
    bare.path = folder.filePath("bare.webm");
    (void)record(codecs, area, bare, 700, false);
    const Decoded without = decode(bare.path);
    ASSERT_FALSE(without.frames.empty());
    int left = 0;
    for (int dy = 0; dy < 10; ++dy)
        for (int dx = 0; dx < 10; ++dx)
            left += !looksLike(without.frames.back().pixel(tip + QPoint(dx, dy)), windowColour);
    EXPECT_EQ(left, 0);

    // A GIF: every frame decodes at the size given, at most 15 a second.
    const QString gif = folder.filePath("counter.gif");
    const Status made = GifMaker::make(codecs, options.path, gif, {15, 300});
    ASSERT_TRUE(made.ok()) << made.failure().message.toStdString();
    const Decoded animation = decode(gif);
    ASSERT_FALSE(animation.frames.empty());
    EXPECT_EQ(animation.frames.front().size(), QSize(300, 150));
    EXPECT_NEAR(double(animation.frames.size()), 45.0, 6.0);
    for (size_t i = 1; i < animation.times.size(); ++i)
        EXPECT_GE(animation.times[i] - animation.times[i - 1], 60) << i;
}

TEST_F(Recording, ItStopsAtItsLongestLeavesPausesOutAndMp4KeepsEvenSides) {
    // An odd area: WebM keeps it, MP4 its even part.
    const QRect odd(area.topLeft(), QSize(401, 201));
    const struct {
        VideoFormat format;
        const char* name;
        QSize size;
    } formats[] = {{VideoFormat::webm, "odd.webm", QSize(401, 201)},
                   {VideoFormat::mp4, "odd.mp4", QSize(400, 200)}};
    for (const auto& f : formats) {
        Recorder::Options options;
        options.path = folder.filePath(f.name);
        options.format = f.format;
        options.longest = std::chrono::milliseconds(1500);
        // Paused for about a second of the 2.5 s it runs.
        const Recorder::Outcome outcome =
            record(codecs, odd, options, 10000, true, [](Recorder& r) {
                waitFor([] { return false; }, 500);
                r.pause();
                waitFor([] { return false; }, 1000);
                r.resume();
            });
        EXPECT_TRUE(outcome.reachedLongest) << f.name;
        EXPECT_EQ(outcome.problem, QString()) << f.name;
        const Decoded video = decode(options.path);
        ASSERT_FALSE(video.frames.empty()) << f.name;
        EXPECT_EQ(video.frames.front().size(), f.size) << f.name;
        EXPECT_NEAR(double(video.times.back()), 1500.0, 150.0) << f.name;
        EXPECT_NEAR(double(video.frames.size()), 45.0, 6.0) << f.name;
    }
}

// A file size limit stands in for a full disk.
TEST_F(Recording, AFullDiskStopsItWithASentenceAndKeepsWhatWasRecordedPlayable) {
    window = std::make_unique<CounterWindow>(area, true);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->isExposed(); }));
    for (const auto& [format, name] :
         {std::pair{VideoFormat::webm, "full.webm"}, std::pair{VideoFormat::mp4, "full.mp4"}}) {
        Recorder::Options options;
        options.path = folder.filePath(name);
        options.format = format;
        Recorder::Outcome outcome;
        {
            const FileSizeLimit nearlyFull(120 << 10);
            ASSERT_TRUE(nearlyFull.set());
            outcome = record(codecs, area, options, 10000);
        }
        EXPECT_TRUE(outcome.problem.contains(u"disk is full")) << outcome.problem.toStdString();
        EXPECT_TRUE(outcome.kept);
        EXPECT_LT(outcome.ms, 10000) << "stopped by itself";
        const Decoded video = decode(options.path);
        EXPECT_GE(video.frames.size(), 5u) << name;
    }
}

namespace {

// The real program on a 2880 × 1800 screen at scale 2, its videos going to a home of its own.
class RecordingEndToEnd : public EndToEnd {
protected:
    XServer x{QStringLiteral("2880x1800")};
    QTemporaryDir home;

    QProcessEnvironment environment() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("HOME"), home.path());
        return env;
    }
    bool xdotool(const QStringList& arguments) const {
        return x.run(QStringLiteral("xdotool"), arguments);
    }
    bool drag(QPoint from, QPoint to) const { return ::drag(x, from, to); }
    QStringList videos() const {
        return QDir(home.filePath("Videos/Kelvane"))
            .entryList({"*.webm", "*.mp4"}, QDir::Files, QDir::Name);
    }
    bool shown(const QString& title) const {
        return waitFor([&] { return x.find(title, true).has_value(); }, 20000);
    }
};

}  // namespace

// Every way to choose what is recorded (a dragged area, a clicked window, Return for the whole
// screen) and every way to stop it, each on a recording of its own: the video shows what was
// chosen, at its device pixels, and the file is saved, copied and shown.
TEST_F(RecordingEndToEnd, ChooseWhatIsRecordedAndStopItEachWay) {
    ASSERT_TRUE(x.ok());
    TestWindow other(x, QRect(400, 300, 600, 400), windowColor);
    ASSERT_TRUE(waitFor([&] { return looksLike(x.grab().pixel(700, 500), QColor(windowColor)); }));
    Kelvane kelvane(x, environment());
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();

    const QSize window(600, 400), screen(2880, 1800);
    const auto dragged = [&] { return drag({400, 300}, {1000, 700}); };
    // The pointer goes off the window after the click: it is drawn into the video.
    const auto clicked = [&] {
        return xdotool({"mousemove", "700", "500", "click", "1", "mousemove", "1500", "1200"});
    };
    const auto returned = [&] { return xdotool({"mousemove", "1500", "1200", "key", "Return"}); };
    const struct {
        const char* way;
        std::function<bool()> choose, stop;
        QSize size;
        QPoint window;  // where the window's top-left corner is in the video
    } ways[] = {
        {"a dragged area, kelvane --record again",
         dragged,
         [&] { return kelvane.runAgain({"--record"}) == 0; },
         window,
         {0, 0}},
        {"a clicked window, Escape",
         clicked,
         [&] {
             return xdotool({"key", "Escape"});
         },
         window,
         {0, 0}},
        {"the whole screen, the hot key",
         returned,
         [&] {
             return xdotool({"key", "ctrl+shift+9"});
         },
         screen,
         {400, 300}},
        {"a dragged area, the pill's Stop",
         dragged,
         [&] {
             std::optional<QRect> pill;
             for (const auto& window : x.viewableTopLevels())
                 if (window.name.startsWith(u"Kelvane recording") &&
                     !window.name.contains(u"frame"))
                     pill = window.geometry;
             if (!pill) return false;
             // Stop is the pill's last button, at its right end.
             const QPoint at(pill->right() - 30, pill->center().y());
             return xdotool(
                 {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
         },
         window,
         {0, 0}},
    };
    for (size_t round = 0; round < std::size(ways); ++round) {
        const auto& way = ways[round];
        ASSERT_EQ(kelvane.runAgain({"--record"}), 0) << way.way;
        ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; })) << way.way;
        // The recording starts once the area is chosen, after its countdown.
        ASSERT_TRUE(way.choose()) << way.way;
        ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); })) << way.way;
        ASSERT_TRUE(waitFor(
            [&] { return x.find(QStringLiteral("Kelvane recording"), true).has_value(); }, 10000))
            << way.way;
        waitFor([] { return false; }, 4500);  // the countdown, then 1.5 s of recording
        ASSERT_TRUE(way.stop()) << way.way;
        ASSERT_TRUE(waitFor([&] { return videos().size() == qsizetype(round + 1); }, 20000))
            << way.way;
        const QString path = home.filePath("Videos/Kelvane/" + videos().back());
        ASSERT_TRUE(shown(QFileInfo(path).fileName())) << "the result window, " << way.way;
        EXPECT_FALSE(x.find(QStringLiteral("Kelvane recording"), true).has_value()) << way.way;
        EXPECT_TRUE(x.clipboard("text/uri-list").contains(QUrl::fromLocalFile(path).toEncoded()))
            << way.way;

        const Decoded video = decode(path);
        ASSERT_FALSE(video.frames.empty()) << way.way;
        EXPECT_EQ(video.frames.front().size(), way.size) << way.way;
        EXPECT_GT(video.frames.size(), 20u) << way.way;
        const QImage& last = video.frames.back();
        // The window, to its corners, where it is: neither the frame around an area nor the
        // desktop beside it.
        for (const QPoint at : {QPoint(2, 2), QPoint(597, 2), QPoint(2, 397), QPoint(300, 200)})
            EXPECT_TRUE(looksLike(last.pixel(way.window + at), QColor(windowColor)))
                << way.way << " at " << at.x() << "," << at.y();
        if (way.size == screen) {
            EXPECT_FALSE(looksLike(last.pixel(200, 200), QColor(windowColor))) << "the desktop";
        }
        // Closed before the next round, so only the pill and the frame stand over the window.
        ASSERT_TRUE(xdotool({"search", "--name", QFileInfo(path).fileName(), "windowclose"}));
        ASSERT_TRUE(waitFor([&] { return !x.find(QFileInfo(path).fileName(), true); }));
    }
}

// Records the whole screen for a while with the recorder a user gets (its X11 frames, FFmpeg's
// encoders, the settings' defaults) and says what it kept and dropped; bench/record-bench.sh
// runs it on a busy Xvfb screen beside ffmpeg's own x11grab, for CPU time and memory.
//   kelvane-bench-record SECONDS FILE [FPS]     (FILE's extension picks WebM or MP4)
#include "platform/Platform.h"
#include "platform/ffmpeg/FfmpegVideo.h"
#include "app/recording/Recorder.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kelvane-bench-record SECONDS FILE [FPS]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect pixels(QPoint(), screen->size() * screen->devicePixelRatio());
    auto source = Platform::createFrameSource(screen, pixels, true);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(source.failure().message));
        return 1;
    }
    FfmpegVideo codecs;
    Recorder::Options options;
    options.path = QString::fromLocal8Bit(argv[2]);
    options.format =
        QFileInfo(options.path).suffix() == u"mp4" ? VideoFormat::mp4 : VideoFormat::webm;
    options.fps = argc > 3 ? std::atoi(argv[3]) : 30;
    Recorder recorder(std::move(source).value(), codecs, options);
    int status = 0;
    QObject::connect(&recorder, &Recorder::finished, [&](const Recorder::Outcome& outcome) {
        std::printf("kelvane: %lld frames kept, %lld dropped (%.2f %%), %.2f s%s%s\n",
                    outcome.frames, outcome.dropped,
                    100.0 * double(outcome.dropped) /
                        double(std::max<qint64>(1, outcome.frames + outcome.dropped)),
                    double(outcome.ms) / 1000, outcome.problem.isEmpty() ? "" : ", ",
                    qPrintable(outcome.problem));
        status = outcome.problem.isEmpty() ? 0 : 1;
        app.quit();
    });
    if (const Status started = recorder.start(); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.failure().message));
        return 1;
    }
    QTimer::singleShot(seconds * 1000, [&] { recorder.stop(); });
    app.exec();
    return status;
}

// The recorder's timing against a real encoder that is made slow: frames it has no room for are
// dropped and counted, the ones kept keep the times they were taken at, and stopping is prompt.
#include "Wait.h"
#include "platform/ffmpeg/FfmpegVideo.h"
#include "app/recording/Recorder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A small picture that changes colour at every read.
class CountingSource : public FrameSource {
public:
    Status read(QImage& frame) override {
        if (frame.size() != size()) frame = QImage(size(), QImage::Format_RGB32);
        frame.fill(qRgb(reads_ * 37 % 256, 80, 160));
        ++reads_;
        return succeeded();
    }
    QSize size() const override { return {160, 96}; }

private:
    int reads_ = 0;
};

// FFmpeg's codecs behind a writer that takes `delay` for each frame, like a slow disk.
class SlowCodecs : public VideoCodecs {
public:
    explicit SlowCodecs(std::chrono::milliseconds delay) : delay_(delay) {}
    Result<std::unique_ptr<VideoWriter>> open(const VideoWriter::Settings& settings) override {
        auto writer = real_.open(settings);
        if (!writer) return writer;
        return std::unique_ptr<VideoWriter>(
            std::make_unique<Slow>(std::move(writer).value(), delay_));
    }
    Status read(const QString& path,
                const std::function<bool(const QImage&, qint64)>& each) override {
        return real_.read(path, each);
    }

private:
    struct Slow : VideoWriter {
        Slow(std::unique_ptr<VideoWriter> inner, std::chrono::milliseconds delay)
            : inner(std::move(inner)), delay(delay) {}
        Status add(const QImage& frame, qint64 ms) override {
            std::this_thread::sleep_for(delay);
            return inner->add(frame, ms);
        }
        Status finish() override { return inner->finish(); }
        std::unique_ptr<VideoWriter> inner;
        std::chrono::milliseconds delay;
    };
    FfmpegVideo real_;
    std::chrono::milliseconds delay_;
};

}  // namespace

TEST(Recorder, ASlowEncoderLosesFramesNotTime) {
    QTemporaryDir folder;
    SlowCodecs codecs(std::chrono::milliseconds(150));
    Recorder::Options options;
    options.path = folder.filePath("slow.webm");
    options.buffers = 2;
    Recorder recorder(std::make_unique<CountingSource>(), codecs, options);
    std::optional<Recorder::Outcome> outcome;
    QObject::connect(&recorder, &Recorder::finished,
                     [&](const Recorder::Outcome& done) { outcome = done; });
    ASSERT_TRUE(recorder.start().ok());
    waitFor([] { return false; }, 1500);
    EXPECT_NEAR(double(recorder.elapsedMs()), 1500, 200) << "the clock keeps going";
    QElapsedTimer stopping;
    stopping.start();
    recorder.stop();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 5000));
    // What was waiting is written first: at most the buffers' worth of the encoder's time.
    EXPECT_LT(stopping.elapsed(), 1000);

    EXPECT_NEAR(double(outcome->frames), 1500.0 / 150, 3);
    EXPECT_NEAR(double(outcome->frames + outcome->dropped), 45, 5) << "one tick at each 1/30 s";
    std::vector<qint64> times;
    ASSERT_TRUE(codecs
                    .read(options.path,
                          [&](const QImage&, qint64 ms) {
                              times.push_back(ms);
                              return true;
                          })
                    .ok());
    ASSERT_EQ(qint64(times.size()), outcome->frames);
    EXPECT_GT(times.back(), 1200) << "kept frames show when they were taken, not written";
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST(Recorder, AFileThatCannotBeMadeIsSaidAtStart) {
    FfmpegVideo codecs;
    Recorder::Options options;
    options.path = QStringLiteral("/nonexistent-folder/clip.webm");
    Recorder recorder(std::make_unique<CountingSource>(), codecs, options);
    const Status started = recorder.start();
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.failure().message.startsWith(u"The recording couldn't start"))
        << started.failure().message.toStdString();
}

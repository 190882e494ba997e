#pragma once

#include "platform/FrameSource.h"
#include "platform/VideoCodecs.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Records the frames of a source into a video file, off the main thread. A capturing thread
// reads a frame at each tick of a steady clock into one of a few buffers and hands it to an
// encoding thread; when the encoder falls behind and no buffer is free, that tick's frame is
// dropped and counted, so the capture keeps time, memory stays bounded, and nothing waits on
// the main thread.
class Recorder : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString path;
        VideoFormat format = VideoFormat::webm;
        int fps = 30;
        std::chrono::milliseconds longest = std::chrono::minutes(10);
        int buffers = 4;  // frames waiting for the encoder, at most
    };
    struct Outcome {
        QString path;
        qint64 frames = 0;   // in the file
        qint64 dropped = 0;  // ticks whose frame the encoder had no room for
        qint64 ms = 0;       // recorded, pauses left out
        bool reachedLongest = false;
        // Empty when all went well; else the sentence for the user. The file is kept and plays
        // when `kept` is set (a disk that filled up: up to that point).
        QString problem;
        bool kept = true;
    };

    Recorder(std::unique_ptr<FrameSource> source, VideoCodecs& codecs, Options options,
             QObject* parent = nullptr);
    ~Recorder() override;

    // Opens the file and starts; the reason when it cannot.
    Status start();
    void pause();
    void resume();
    bool paused() const { return paused_; }
    // Ends the recording; finished() follows once the file is whole.
    void stop();
    // How much has been recorded so far, pauses left out.
    qint64 elapsedMs() const;

signals:
    void finished(const Recorder::Outcome& outcome);

private:
    using Clock = std::chrono::steady_clock;
    void capture();
    void encode();
    qint64 recordedMsLocked(Clock::time_point now) const;

    std::unique_ptr<FrameSource> source_;
    VideoCodecs& codecs_;
    Options options_;
    std::unique_ptr<VideoWriter> writer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<QImage> frames_;
    std::vector<qint64> times_;
    std::vector<int> free_;
    std::deque<int> ready_;
    bool stopping_ = false;
    bool captureDone_ = false;
    std::atomic<bool> paused_{false};
    Clock::time_point started_{};
    Clock::duration pausedFor_{};
    Clock::time_point pausedAt_{};
    Outcome outcome_;
    std::thread capturing_, encoding_;
};

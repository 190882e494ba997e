#pragma once

#include "core/base/Result.h"

#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

enum class VideoFormat { webm, mp4, gif };

// Writes one video file frame by frame. Used from one thread at a time.
class VideoWriter {
public:
    struct Settings {
        QString path;
        VideoFormat format = VideoFormat::webm;
        QSize size;  // of the frames given; MP4 keeps the even part of an odd size
        int fps = 30;
        // A GIF's colours, at most 256 (`GifPalette::of` makes them from sample frames).
        QList<QRgb> palette;
    };
    virtual ~VideoWriter() = default;
    // A frame (RGB32 or ARGB32, at the size opened with) shown from `ms` after the start; times
    // increase. A failure (the disk is full) ends the writing: what was written before stays a
    // playable file.
    virtual Status add(const QImage& frame, qint64 ms) = 0;
    // Ends the file.
    virtual Status finish() = 0;
};

// Video files in and out: WebM with VP9, MP4 with H.264, animated GIFs. Safe from any thread;
// each writer and each reading belongs to the thread that uses it.
class VideoCodecs {
public:
    virtual ~VideoCodecs() = default;
    // Loads what the first file needs ahead of it (a module opened at first use), on whatever
    // thread calls it.
    virtual void prepare() {}
    virtual Result<std::unique_ptr<VideoWriter>> open(const VideoWriter::Settings& settings) = 0;
    // Each frame of `path` in order (RGB32) with its time in ms; `each` returning false stops.
    // The frame lives until `each` returns: a caller that keeps it copies it.
    virtual Status read(const QString& path,
                        const std::function<bool(const QImage& frame, qint64 ms)>& each) = 0;
};

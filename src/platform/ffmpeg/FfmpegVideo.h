#pragma once

#include "platform/VideoCodecs.h"

// Video files through Debian's FFmpeg libraries, in this process: VP9 (libvpx) in WebM and H.264
// (libx264) in MP4 made for speed on screen content, and GIFs with one palette. An MP4 is
// written in fragments, so one cut short (a full disk) still plays up to its last fragment, as a
// WebM does up to its last cluster.
class FfmpegVideo : public VideoCodecs {
public:
    // Quiets the libraries' own messages (each encoder's settings, at every file), errors aside.
    FfmpegVideo();
    Result<std::unique_ptr<VideoWriter>> open(const VideoWriter::Settings& settings) override;
    Status read(const QString& path,
                const std::function<bool(const QImage& frame, qint64 ms)>& each) override;

    // Frames larger than this on a side are not read.
    static constexpr int maxSide = 8192;
};

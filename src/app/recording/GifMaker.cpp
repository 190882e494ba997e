#include "app/recording/GifMaker.h"

#include "core/images/GifPalette.h"

namespace GifMaker {

namespace {

// Which frames go into the GIF: the first, and each one at least a GIF frame's time after the
// last taken.
class Picker {
public:
    explicit Picker(int fps) : spacing_(1000 / std::max(1, fps)) {}
    bool take(qint64 ms) {
        if (last_ >= 0 && ms - last_ < spacing_) return false;
        // Kept on the GIF's own grid, so the rate holds over a long video.
        last_ = last_ < 0 ? ms : last_ + spacing_ * ((ms - last_) / spacing_);
        return true;
    }

private:
    qint64 spacing_;
    qint64 last_ = -1;
};

QImage fitted(const QImage& frame, int width) {
    if (frame.width() <= width) return frame;
    return frame.scaledToWidth(width, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

Status make(VideoCodecs& codecs, const QString& video, const QString& gif, Limits limits,
            const std::atomic<bool>* cancelled) {
    const auto stopped = [cancelled] { return cancelled && cancelled->load(); };
    QList<QImage> samples;
    QSize size;
    Picker sampling(limits.fps);
    Status read = codecs.read(video, [&](const QImage& frame, qint64 ms) {
        if (stopped()) return false;
        if (!sampling.take(ms)) return true;
        const QImage picture = fitted(frame, limits.width);
        size = picture.size();
        // The colours from a smaller copy: the same colours, a sixteenth of the work.
        samples.append(picture.scaled(picture.size() / 4 + QSize(1, 1)));
        return true;
    });
    if (!read) return read;
    if (stopped()) return Failure{QStringLiteral("stopped")};
    if (samples.isEmpty()) return Failure{QStringLiteral("the video has no frames")};
    auto writer = codecs.open({gif, VideoFormat::gif, size, limits.fps, GifPalette::of(samples)});
    samples.clear();
    if (!writer) return writer.failure();
    Picker picking(limits.fps);
    Status written = succeeded();
    read = codecs.read(video, [&](const QImage& frame, qint64 ms) {
        if (stopped()) return false;
        if (!picking.take(ms)) return true;
        const QImage picture = fitted(frame, limits.width);
        if (picture.size() != size) return true;  // a video whose size changes keeps the first
        written = writer.value()->add(picture, ms);
        return bool(written);
    });
    const Status finished = writer.value()->finish();
    if (!read) return read;
    if (stopped()) return Failure{QStringLiteral("stopped")};
    if (!written) return written;
    return finished;
}

}  // namespace GifMaker

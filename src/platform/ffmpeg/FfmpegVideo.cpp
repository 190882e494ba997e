/*
 * Encodes 32-bit images into GIF, MP4 or WebM files and decodes video files back into such images,
 * through FFmpeg's C libraries. A writer is handed out only once its encoder, buffers and file
 * header are ready; each added frame is then converted, stamped with a time, encoded and muxed,
 * and finishing drains the encoder before the trailer is written. Reading runs the other way, from
 * packets to decoded frames to a callback that can stop it. FFmpeg's objects sit in owning
 * pointers, so an early return on failure releases what was made so far.
 */
#include "platform/ffmpeg/FfmpegVideo.h"

#include "core/images/GifPalette.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>

namespace {

// The buffer has FFmpeg's own maximum message size, and av_strerror writes a generic text for a
// code it doesn't know, so the result is readable either way.
QString describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Joins the step that failed with FFmpeg's reason. The second field is 507 when the disk, the file
// size limit or the quota is exhausted, and 0 for other errors.
Failure failure(const char* what, int code) {
    // A full disk is told apart: the recording keeps what was written.
    const bool full = code == AVERROR(ENOSPC) || code == AVERROR(EFBIG) || code == AVERROR(EDQUOT);
    return {QStringLiteral("%1: %2").arg(QLatin1String(what), describe(code)), full ? 507 : 0};
}

// After finish() the file is already closed and pb is null, so it isn't closed twice. On other
// paths pb must be closed before the context that holds it is freed.
struct FreeOutput {
    void operator()(AVFormatContext* f) const {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
// FFmpeg's closing functions take the address of a pointer and set it to null. Here that is the
// deleter's own parameter, as unique_ptr has already let go of its copy.
struct FreeInput {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeScale {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Output = std::unique_ptr<AVFormatContext, FreeOutput>;
using Input = std::unique_ptr<AVFormatContext, FreeInput>;
using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
using Packet = std::unique_ptr<AVPacket, FreePacket>;
using Scale = std::unique_ptr<SwsContext, FreeScale>;

constexpr AVPixelFormat qtPixels = AV_PIX_FMT_BGRA;  // QImage's RGB32 in memory, little-endian

// One video being written. It takes frames between started_ and finished_, and the first error
// kept in failed_ is returned by each later add(). Destroying a writer that was started but not
// finished still completes the file, with the result dropped.
class FfmpegWriter : public VideoWriter {
public:
    static Result<std::unique_ptr<VideoWriter>> open(const Settings& settings);
    ~FfmpegWriter() override { (void)finish(); }

    Status add(const QImage& frame, qint64 ms) override {
        if (failed_) return *failed_;
        if (finished_ || !started_) return Failure{QStringLiteral("the video is already finished")};
        // Frames must have the size asked for at the start, not the trimmed MP4 size, and four
        // bytes a pixel, since the copy below counts its row length as width * 4.
        if (frame.size() != given_ || frame.depth() != 32)
            return Failure{QStringLiteral("a frame of another size or kind")};
        // The encoder may still hold a reference to the last frame's buffer; writing into it then
        // would change a picture not yet encoded. This gives frame_ a buffer of its own when
        // needed.
        if (av_frame_make_writable(frame_.get()) < 0)
            return fail(Failure{QStringLiteral("no memory")});
        if (gif_) {
            // A GIF needs no scaler: the indexer writes palette indices straight into the first
            // plane, while the palette set in open() stays in the second.
            indexer_->map(frame, frame_->data[0], frame_->linesize[0]);
        } else {
            // Through a padded copy: the scaler's vector code reads past a row's end, and a
            // QImage has no room there.
            av_image_copy_plane(givenFrame_->data[0], givenFrame_->linesize[0], frame.constBits(),
                                int(frame.bytesPerLine()), codec_->width * 4, codec_->height);
            // Both sides have the same size, so this only converts BGRA to the encoder's 4:2:0
            // planes. For a 1921-pixel-wide MP4 recording, the copy above has already dropped the
            // last column.
            sws_scale(scale_.get(), givenFrame_->data, givenFrame_->linesize, 0, codec_->height,
                      frame_->data, frame_->linesize);
        }
        qint64 pts = gif_ ? ms / 10 : ms;  // a GIF counts hundredths
        // Times must rise strictly or the encoder or muxer refuses the frame. In a GIF, frames at
        // 15 and 18 ms both fall on 1, so the second is moved to 2. lastPts_ starts at -1, which
        // lets the first frame keep time 0.
        if (pts <= lastPts_) pts = lastPts_ + 1;
        lastPts_ = pts;
        frame_->pts = pts;
        return send(frame_.get());
    }

    // Flushes the encoder, writes the trailer and closes the file, in that order, as the trailer
    // must follow the last packet. The earliest error wins. A repeated call, such as the
    // destructor's, does no further work.
    Status finish() override {
        if (finished_ || !started_) return failed_ ? Status(*failed_) : succeeded();
        finished_ = true;
        // A null frame tells the encoder that no more will come and makes it hand over what it
        // still holds. After an earlier failure this is skipped, but the file is still closed.
        Status flushed = failed_ ? Status(*failed_) : send(nullptr);
        // After a failed write the trailer may not fit either; what came before stays playable.
        const int trailer = av_write_trailer(output_.get());
        const int closed = avio_closep(&output_->pb);
        if (!flushed) return flushed;
        if (trailer < 0) return failure("finishing the video", trailer);
        if (closed < 0) return failure("closing the video", closed);
        return succeeded();
    }

private:
    Status fail(Failure failure) {
        failed_ = failure;
        return failure;
    }

    // Hands one frame, or null for the end, to the encoder and writes out the packets it has
    // ready. One frame may yield none or several, so the loop runs until the encoder asks for more
    // input (EAGAIN) or is drained (EOF).
    Status send(AVFrame* frame) {
        int code = avcodec_send_frame(codec_.get(), frame);
        if (code < 0) return fail(failure("encoding a frame", code));
        while ((code = avcodec_receive_packet(codec_.get(), packet_.get())) >= 0) {
            // The muxer may pick another time base for the stream when the header is written. With
            // 1/1000 here and 1/16000 there, a time of 40 becomes 640.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // Takes over the packet's data and leaves the packet blank, even on failure, so it can
            // be reused without an unref.
            code = av_interleaved_write_frame(output_.get(), packet_.get());
            // Output is buffered, so a failed disk write may show only in the I/O context's error
            // field while the call itself succeeds. Without this check a full disk could go
            // unnoticed until the end.
            if (code >= 0 && output_->pb->error < 0) code = output_->pb->error;
            if (code < 0) return fail(failure("writing the video", code));
        }
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return fail(failure("encoding a frame", code));
        return succeeded();
    }

    Output output_;
    Codec codec_;
    // Owned by output_, so it has no deleter of its own.
    AVStream* stream_ = nullptr;
    Frame frame_;
    Frame givenFrame_;  // the frame as given, in a buffer with the padding the scaler needs
    Packet packet_;
    Scale scale_;
    std::unique_ptr<GifPalette::Indexer> indexer_;
    QSize given_;
    bool gif_ = false;
    qint64 lastPts_ = -1;
    bool started_ = false;  // the file's header is written
    bool finished_ = false;
    std::optional<Failure> failed_;
};

// Builds the writer step by step. Until started_ is set, dropping it on an error writes no trailer
// and just frees its parts.
Result<std::unique_ptr<VideoWriter>> FfmpegWriter::open(const Settings& settings) {
    const bool gif = settings.format == VideoFormat::gif;
    const bool mp4 = settings.format == VideoFormat::mp4;
    // H.264 in 4:2:0 needs even sides: an odd one loses its last row or column.
    const QSize size =
        mp4 ? QSize(settings.size.width() & ~1, settings.size.height() & ~1) : settings.size;
    // Checked after trimming, so an MP4 side of 3 passes as 2, while a side of 1 becomes 0 and is
    // refused.
    if (size.width() < 2 || size.height() < 2 || size.width() > FfmpegVideo::maxSide ||
        size.height() > FfmpegVideo::maxSide)
        return Failure{QStringLiteral("the area is too small or too large to record")};
    if (gif && (settings.palette.isEmpty() || settings.palette.size() > GifPalette::maxColours))
        return Failure{QStringLiteral("a GIF needs a palette of 1 to 256 colours")};

    auto writer = std::make_unique<FfmpegWriter>();
    writer->given_ = settings.size;
    writer->gif_ = gif;
    const char* muxer = gif ? "gif" : mp4 ? "mp4" : "webm";
    AVFormatContext* output = nullptr;
    const QByteArray path = QFile::encodeName(settings.path);
    int code = avformat_alloc_output_context2(&output, nullptr, muxer, path.constData());
    if (code < 0 || !output) return failure("starting the video", code);
    writer->output_.reset(output);

    const AVCodec* encoder = gif   ? avcodec_find_encoder(AV_CODEC_ID_GIF)
                             : mp4 ? avcodec_find_encoder_by_name("libx264")
                                   : avcodec_find_encoder_by_name("libvpx-vp9");
    if (!encoder) return Failure{QStringLiteral("this system's FFmpeg has no encoder for it")};
    writer->codec_.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* c = writer->codec_.get();
    c->width = size.width();
    c->height = size.height();
    // Sets the unit of the times given in add(): hundredths of a second for a GIF, milliseconds
    // otherwise. The two places must agree.
    c->time_base = gif ? AVRational{1, 100} : AVRational{1, 1000};
    // Only a hint for the encoder, since frames carry their own times. A rate of 0 or less counts
    // as 1, which also keeps the key frame distance at 2 or more.
    c->framerate = {std::max(1, settings.fps), 1};
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    c->gop_size = std::max(1, settings.fps) * 2;  // a key frame every 2 s: seeking, cut files
    // Without B-frames no picture waits for a later one, so packets leave in display order and
    // with less delay.
    c->max_b_frames = 0;
    c->thread_count = 2;
    // Some containers, MP4 among them, keep the codec's parameters in the file header instead of
    // in the stream. The flag must be set before the encoder opens.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (mp4) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set(c->priv_data, "crf", "23", 0);
    } else if (!gif) {
        // Real time on screen content: the speed the frames come at, on two cores.
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
        av_opt_set(c->priv_data, "lag-in-frames", "0", 0);
        av_opt_set(c->priv_data, "tune-content", "screen", 0);
        // A 25th of a bit per pixel, with a floor of 500,000 bits a second. 1920x1080 at 30 fps
        // gives 2,488,320; 640x360 at 10 fps would give 92,160 and is raised to the floor. The
        // 64-bit product avoids overflow for large areas.
        c->bit_rate = std::max<int64_t>(
            500'000, int64_t(size.width()) * size.height() * std::max(1, settings.fps) / 25);
    }
    if ((code = avcodec_open2(c, encoder, nullptr)) < 0)
        return failure("starting the encoder", code);
    writer->stream_ = avformat_new_stream(output, nullptr);
    if (!writer->stream_) return Failure{QStringLiteral("no memory")};
    writer->stream_->time_base = c->time_base;
    // Must come after the encoder opens, because opening it produces the header data that the
    // stream's parameters carry into the file.
    if ((code = avcodec_parameters_from_context(writer->stream_->codecpar, c)) < 0)
        return failure("starting the video", code);

    writer->frame_.reset(av_frame_alloc());
    writer->packet_.reset(av_packet_alloc());
    if (!writer->frame_ || !writer->packet_) return Failure{QStringLiteral("no memory")};
    writer->frame_->format = c->pix_fmt;
    writer->frame_->width = c->width;
    writer->frame_->height = c->height;
    if ((code = av_frame_get_buffer(writer->frame_.get(), 0)) < 0)
        return failure("starting the video", code);
    if (gif) {
        // In PAL8 the second plane holds 256 colours of 32 bits. The alpha byte is forced to
        // opaque, so 0x00336699 becomes 0xff336699, and entries past the palette's end are opaque
        // black.
        auto* colours = reinterpret_cast<uint32_t*>(writer->frame_->data[1]);
        for (int i = 0; i < 256; ++i)
            colours[i] =
                i < settings.palette.size() ? (settings.palette[i] | 0xff000000u) : 0xff000000u;
        writer->indexer_ = std::make_unique<GifPalette::Indexer>(settings.palette);
    } else {
        writer->givenFrame_.reset(av_frame_alloc());
        if (!writer->givenFrame_) return Failure{QStringLiteral("no memory")};
        writer->givenFrame_->format = qtPixels;
        writer->givenFrame_->width = c->width;
        writer->givenFrame_->height = c->height;
        if ((code = av_frame_get_buffer(writer->givenFrame_.get(), 0)) < 0)
            return failure("starting the video", code);
        // The frame's top-left part at the encoded size, without scaling.
        writer->scale_.reset(sws_getContext(c->width, c->height, qtPixels, c->width, c->height,
                                            c->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr));
        if (!writer->scale_) return Failure{QStringLiteral("no memory")};
    }

    // The file is made only now, so a missing encoder or a refused setting leaves a file already
    // at that path untouched.
    if ((code = avio_open(&output->pb, path.constData(), AVIO_FLAG_WRITE)) < 0)
        return failure("making the video file", code);
    AVDictionary* options = nullptr;
    if (mp4) {
        // In fragments of at most a second, each playable once written.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", "1000000", 0);
    }
    code = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (code < 0) return failure("writing the video", code);
    writer->started_ = true;
    return std::unique_ptr<VideoWriter>(std::move(writer));
}

}  // namespace

FfmpegVideo::FfmpegVideo() {
    // The level belongs to the whole process, not to this object.
    av_log_set_level(AV_LOG_ERROR);
}

Result<std::unique_ptr<VideoWriter>> FfmpegVideo::open(const VideoWriter::Settings& settings) {
    return FfmpegWriter::open(settings);
}

// Decodes the file's best video stream and hands each frame to the callback with its time in
// milliseconds from the stream's start. The callback returning false ends the reading, which still
// counts as success.
Status FfmpegVideo::read(const QString& path,
                         const std::function<bool(const QImage& frame, qint64 ms)>& each) {
    AVFormatContext* opened = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_open_input(&opened, name.constData(), nullptr, nullptr);
    if (code < 0) return failure("opening the video", code);
    Input input(opened);
    if ((code = avformat_find_stream_info(opened, nullptr)) < 0)
        return failure("reading the video", code);
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return Failure{QStringLiteral("the file has no video")};
    const AVStream* stream = opened->streams[index];
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return Failure{QStringLiteral("no memory")};
    codec->thread_count = 2;
    if ((code = avcodec_open2(codec.get(), decoder, nullptr)) < 0)
        return failure("starting the decoder", code);
    Frame frame(av_frame_alloc());
    Frame rgb(av_frame_alloc());  // padded as the scaler needs; each frame is shown through it
    Packet packet(av_packet_alloc());
    if (!frame || !rgb || !packet) return Failure{QStringLiteral("no memory")};
    Scale scale;
    bool stopped = false;
    // Hands over the frames the decoder has ready, leaving the last FFmpeg result in code. It runs
    // after each packet and once more after the decoder is flushed.
    const auto deliver = [&]() -> Status {
        while (!stopped && (code = avcodec_receive_frame(codec.get(), frame.get())) >= 0) {
            if (frame->width < 1 || frame->height < 1 || frame->width > maxSide ||
                frame->height > maxSide)
                return Failure{QStringLiteral("a frame too large to read")};
            // The buffer is reused while the size stays the same. A stream may change size midway;
            // the old buffer is then dropped, which also clears the format and size, so they are
            // set again.
            if (rgb->width != frame->width || rgb->height != frame->height) {
                av_frame_unref(rgb.get());
                rgb->format = qtPixels;
                rgb->width = frame->width;
                rgb->height = frame->height;
                if (av_frame_get_buffer(rgb.get(), 0) < 0)
                    return Failure{QStringLiteral("no memory")};
            }
            // Returns the same context if size and pixel format are unchanged, or else frees it
            // and makes another. It takes over the old one either way, hence release() first.
            scale.reset(sws_getCachedContext(
                scale.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                frame->width, frame->height, qtPixels, SWS_POINT, nullptr, nullptr, nullptr));
            if (!scale) return Failure{QStringLiteral("a frame that could not be read")};
            sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, rgb->data,
                      rgb->linesize);
            // Only a view of rgb's buffer, which the next frame overwrites. A callback that keeps
            // the picture needs a deep copy.
            const QImage image(rgb->data[0], rgb->width, rgb->height, rgb->linesize[0],
                               QImage::Format_RGB32);
            const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            // Times count from the stream's start. With a time base of 1/90000, a start of 126000
            // and a frame at 129600, the difference of 3600 gives 40 ms. A frame without a time
            // gets 0.
            const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                    ? 0
                                    : frame->best_effort_timestamp - start;
            stopped = !each(image, av_rescale_q(pts, stream->time_base, AVRational{1, 1000}));
        }
        if (!stopped && code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return failure("decoding the video", code);
        return succeeded();
    };
    // A read error ends the loop just as the end of the file does, so a truncated file yields the
    // frames before the cut.
    while (!stopped && av_read_frame(opened, packet.get()) >= 0) {
        if (packet->stream_index == index) code = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        // A damaged packet (the last of a file cut short) is passed over.
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA)
            return failure("decoding the video", code);
        if (Status delivered = deliver(); !delivered) return delivered;
    }
    if (stopped) return succeeded();
    // A null packet makes the decoder release the frames it was holding back; without it the last
    // ones could be lost.
    avcodec_send_packet(codec.get(), nullptr);
    return deliver();
}

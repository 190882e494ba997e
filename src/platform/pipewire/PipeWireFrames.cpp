/*
 * Receives a screen cast from one PipeWire node and hands out its newest frame as a QImage. `open`
 * builds a `Stream`, whose `connect` starts PipeWire's thread and offers the pixel formats that
 * can be read. On that thread the agreed format reaches `formatChanged`, and `process` then turns
 * buffers into images with `picture` and passes them to `store`. `grab` runs on the caller's
 * thread and meets the other side only in `newest_` and `error_`, both guarded by `mutex_`.
 */
#include "platform/pipewire/PipeWireFrames.h"

#include <QScreen>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <cstring>

namespace {

// Larger than any screen; a frame beyond it is not a screen's.
constexpr int largestSide = 16384;

// The variants with alpha share an order with those without, since the fourth byte is not used as
// transparency. A format not listed here gives nothing, which `formatChanged` reports as
// unreadable.
std::optional<PipeWireFrames::Order> orderOf(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            return PipeWireFrames::Order::bgrx;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return PipeWireFrames::Order::rgbx;
        default:
            return std::nullopt;
    }
}

}  // namespace

struct PipeWireFrames::Stream {
    explicit Stream(PipeWireFrames& owner) : owner(owner) {}
    // The order matters: the thread stops first, so no callback runs while the objects go, and the
    // loop is destroyed last because the context is built on it. The checks let a `connect` that
    // failed halfway be cleaned up here too.
    ~Stream() {
        if (loop) pw_thread_loop_stop(loop);
        if (stream) pw_stream_destroy(stream);
        if (core) pw_core_disconnect(core);
        if (context) pw_context_destroy(context);
        if (loop) pw_thread_loop_destroy(loop);
    }

    Status connect(quint32 node);
    void formatChanged(const spa_pod* param);
    void process();

    static void onState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        if (state != PW_STREAM_STATE_ERROR) return;
        static_cast<Stream*>(data)->owner.fail(QStringLiteral("The screen cast stopped: %1")
                                                   .arg(QString::fromUtf8(error ? error : "")));
    }
    static void onParam(void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param) static_cast<Stream*>(data)->formatChanged(param);
    }
    static void onProcess(void* data) { static_cast<Stream*>(data)->process(); }
    static const pw_stream_events events;

    PipeWireFrames& owner;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // These three are written by `formatChanged` and read by `process`. Both run on the loop's
    // thread, as the stream is not connected with real-time processing, so they need no lock.
    QSize size;
    Order order = Order::bgrx;
    bool formatKnown = false;
};

const pw_stream_events PipeWireFrames::Stream::events = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onState;
    events.param_changed = onParam;
    events.process = onProcess;
    return events;
}();

Status PipeWireFrames::Stream::connect(quint32 node) {
    // A static local runs `pw_init` once per process, however many streams are opened.
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    loop = pw_thread_loop_new("kelvane-cast", nullptr);
    if (!loop) return Failure{QStringLiteral("PipeWire could not start a thread.")};
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (!context || pw_thread_loop_start(loop) < 0)
        return Failure{QStringLiteral("PipeWire could not start.")};
    // The loop's thread is running from here on, so the core and the stream may be touched only
    // with the loop locked. Each return below unlocks first: the destructor stops the thread,
    // which must not be done with the lock held.
    pw_thread_loop_lock(loop);
    core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        pw_thread_loop_unlock(loop);
        return Failure{
            QStringLiteral("Kelvane could not reach PipeWire, which brings the "
                           "desktop's screen cast. Is the pipewire service running?")};
    }
    stream = pw_stream_new(core, "Kelvane scrolling capture",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                             "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream) {
        pw_thread_loop_unlock(loop);
        return Failure{QStringLiteral("PipeWire refused a stream for the screen cast.")};
    }
    // PipeWire keeps the addresses of `listener` and of this object, so a `Stream` must stay where
    // it is while connected; the owner holds it by pointer.
    pw_stream_add_listener(stream, &listener, &events, this);

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Each range is given as preferred, smallest and largest. The slowest rate of 0/1 admits a
    // cast with a variable rate, which sends frames only when something changes.
    spa_rectangle usual{1920, 1080}, smallest{1, 1}, largest{largestSide, largestSide};
    spa_fraction rate{30, 1}, slowest{0, 1}, fastest{60, 1};
    // The first of the five format values is the default and the other four are the choices, hence
    // BGRx twice. The finished pod lies inside `buffer`, which must therefore live until the
    // connect call below.
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // Mapping the buffers is what gives `process` a plain pointer for memory passed as a file
    // descriptor. A negative result covers only an immediate refusal; later errors arrive through
    // `onState`.
    const int connected = pw_stream_connect(
        stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        &format, 1);
    pw_thread_loop_unlock(loop);
    if (connected < 0) return Failure{QStringLiteral("PipeWire could not open the screen cast.")};
    return succeeded();
}

// Runs on PipeWire's thread once the compositor and Kelvane agreed on a format: frames in plain
// memory, since a DMA buffer would need a graphics device.
void PipeWireFrames::Stream::formatChanged(const spa_pod* param) {
    spa_video_info_raw info{};
    uint32_t mediaType = 0, subtype = 0;
    // Cleared first, so that after a format that cannot be read `process` returns buffers without
    // interpreting them by the old size and order.
    formatKnown = false;
    if (spa_format_parse(param, &mediaType, &subtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        subtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0)
        return;
    const std::optional<Order> known = orderOf(info.format);
    if (!known || info.size.width < 1 || info.size.height < 1 || info.size.width > largestSide ||
        info.size.height > largestSide)
        return owner.fail(QStringLiteral("The screen cast came in a form Kelvane cannot read."));
    order = *known;
    size = QSize(int(info.size.width), int(info.size.height));
    formatKnown = true;

    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(stream, &buffers, 1);
}

// Runs on PipeWire's thread: the newest queued buffer is copied, older ones go back at once.
void PipeWireFrames::Stream::process() {
    // With A, B and C queued, A goes back when B is taken, B when C is taken, and C after its copy
    // at the end. Each buffer must be returned, or the sender runs out of them.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
        if (newest) pw_stream_queue_buffer(stream, newest);
        newest = next;
    }
    if (!newest) return;
    const spa_buffer* buffer = newest->buffer;
    if (formatKnown && buffer->n_datas > 0 && buffer->datas[0].data && buffer->datas[0].chunk) {
        const spa_data& data = buffer->datas[0];
        const spa_chunk& chunk = *data.chunk;
        // Without a positive stride the rows are taken as tightly packed: 1920 pixels give 7680
        // bytes.
        const qsizetype stride = chunk.stride > 0 ? chunk.stride : qsizetype(size.width()) * 4;
        if (chunk.size > 0 && !(chunk.flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            // The bound passed is the size of the whole mapping, since the offset counts from its
            // start. A frame whose rows do not fit is dropped and the previous one stays.
            std::optional<QImage> frame =
                picture(static_cast<const uchar*>(data.data), qsizetype(data.maxsize),
                        qsizetype(chunk.offset), stride, size, order);
            if (frame) owner.store(std::move(*frame));
        }
    }
    pw_stream_queue_buffer(stream, newest);
}

PipeWireFrames::PipeWireFrames() = default;

PipeWireFrames::~PipeWireFrames() {
    close();
}

Status PipeWireFrames::open(quint32 node) {
    close();
    stream_ = std::make_unique<Stream>(*this);
    Status connected = stream_->connect(node);
    if (!connected.ok()) stream_.reset();
    return connected;
}

void PipeWireFrames::close() {
    stream_.reset();  // stops PipeWire's thread first: nothing stores a frame after this
    // Locked only after the thread has stopped. Held earlier, it could deadlock: stopping waits
    // for the thread, which may be waiting for this mutex in `store`.
    const std::lock_guard lock(mutex_);
    newest_ = QImage();
    error_.clear();
}

bool PipeWireFrames::hasFrame() const {
    const std::lock_guard lock(mutex_);
    return !newest_.isNull();
}

void PipeWireFrames::store(QImage frame) {
    const std::lock_guard lock(mutex_);
    newest_ = std::move(frame);
}

// The error stays until `close` clears it, and `grab` reports it ahead of any picture already
// stored.
void PipeWireFrames::fail(const QString& why) {
    const std::lock_guard lock(mutex_);
    error_ = why;
}

std::optional<QImage> PipeWireFrames::picture(const uchar* data, qsizetype size, qsizetype offset,
                                              qsizetype stride, QSize frame, Order order) {
    if (!data || frame.isEmpty() || frame.width() > largestSide || frame.height() > largestSide)
        return std::nullopt;
    // The check below divides instead of multiplying, so a huge stride cannot overflow. For 100 ×
    // 50 pixels with a stride of 512, a row is 400 bytes and the last one ends at 49 × 512 + 400 =
    // 25488. A buffer of that size gives (25488 - 400) / 512 = 49 and passes; one byte less gives
    // 48 and is refused.
    const qsizetype row = qsizetype(frame.width()) * 4;
    // The last row ends inside the buffer: offset + (height - 1) * stride + row <= size.
    if (offset < 0 || stride < row || size - offset < row ||
        (size - offset - row) / stride < frame.height() - 1)
        return std::nullopt;
    // On a little-endian machine RGB32 lies in memory as blue, green, red, unused, so bgrx rows
    // can be copied as they are. The rgbx rows are converted at the end, so callers get one format
    // either way.
    QImage image(frame, order == Order::bgrx ? QImage::Format_RGB32 : QImage::Format_RGBX8888);
    if (image.isNull()) return std::nullopt;
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(image.scanLine(y), data + offset + y * stride, size_t(row));
    if (order == Order::rgbx) image.convertTo(QImage::Format_RGB32);
    return image;
}

Result<QImage> PipeWireFrames::grab(QScreen* screen) {
    if (!screen) return Failure{QStringLiteral("No screen to capture.")};
    return grab(screen, QRect(QPoint(), screen->size() * screen->devicePixelRatio()));
}

Result<QImage> PipeWireFrames::grab(QScreen* screen, const QRect& pixels) {
    // Copying a QImage only shares its pixels, so the lock is held briefly and the scaling below
    // does not hold up PipeWire's thread. `store` replaces the image rather than writing into it,
    // which leaves this one intact.
    QImage newest;
    {
        const std::lock_guard lock(mutex_);
        if (!error_.isEmpty()) return Failure{error_};
        newest = newest_;
    }
    if (newest.isNull()) return Failure{QStringLiteral("The screen cast has shown nothing yet.")};
    // A screen of 1280 × 720 at a ratio of 1.5 expects 1920 × 1080, so a cast made at 1280 × 720
    // is enlarged before `pixels` is applied. Without a screen the frame keeps its own size.
    const QSize expected =
        screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : newest.size();
    if (newest.size() != expected && !expected.isEmpty())
        newest = newest.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // An area partly outside is trimmed, so the result can be smaller than the area asked for.
    const QRect inside = pixels.intersected(newest.rect());
    if (inside.isEmpty()) return Failure{QStringLiteral("The area is outside the screen cast.")};
    return newest.copy(inside);
}

QString PipeWireFrames::accessAdvice() const {
    return QStringLiteral(
        "Kelvane reads the screen through the desktop's screen cast; check that "
        "PipeWire runs in this session.");
}

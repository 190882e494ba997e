#include "platform/x11/X11ScreenGrabber.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11RootBands.h"
#include "platform/x11/X11SharedMemory.h"
#include "core/images/LargeBuffer.h"
#include "core/images/LargeImage.h"

#include <QScreen>

#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// X leaves the padding byte of each pixel undefined; QImage's RGB32 wants it 0xff.
void makeOpaque(uchar* pixels, size_t count) {
    auto* words = reinterpret_cast<uint32_t*>(pixels);
    for (size_t i = 0; i < count; ++i) words[i] |= 0xff000000u;
}

// The same while copying, in one pass over the pixels rather than two (a 2880 x 1800 screen
// into fresh memory: 14.5 ms as a copy and a pass, 11.6 ms as one).
void copyOpaque(uchar* __restrict to, const uint8_t* __restrict from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, from + i * 4, 4);
        pixel |= 0xff000000u;
        std::memcpy(to + i * 4, &pixel, 4);
    }
}

// Long enough for the editor's first paint, which needs the X server and both cores, to be done
// before the segment is faulted in; short enough for a scrolling capture's next frames.
constexpr std::chrono::milliseconds prepareDelay{250};

Failure cannotRead(QRect pixels) {
    return Failure{QStringLiteral("The X server did not give the pixels of the screen at %1,%2.")
                       .arg(pixels.x())
                       .arg(pixels.y())};
}

}  // namespace

X11ScreenGrabber::X11ScreenGrabber(Use use) : use_(use) {}

QString X11ScreenGrabber::accessAdvice() const {
    return QStringLiteral(
        "Kelvane reads the screen through the X server. Make sure this session runs on X11 or "
        "XWayland and the screen is connected, then try again.");
}

// The screen's own pixels. Qt rounds a screen's size in points, so at a scale like 1.5 the size
// times the scale can be a pixel more than the screen has (2560 pixels: 1707 points, 2561 back),
// and a grab that reaches past the root gets nothing.
QRect X11ScreenGrabber::screenArea(QScreen* screen) {
    KnownScreen now{screen->name(), screen->geometry(), screen->devicePixelRatio(), {}};
    for (const KnownScreen& known : known_)
        if (known.name == now.name && known.geometry == now.geometry && known.scale == now.scale)
            return known.area;
    now.area = X11::screenArea(screen);
    std::erase_if(known_, [&](const KnownScreen& known) { return known.name == now.name; });
    known_.push_back(now);
    return now.area;
}

Result<QImage> X11ScreenGrabber::grab(QScreen* screen) {
    xcb_connection_t* c = X11::connection();
    if (!screen || !c) return Failure{QStringLiteral("The screen is gone.")};
    if (!rootHas32BitPixels(c))
        return Failure{QStringLiteral("The X server's colour depth is not supported.")};
    return grabArea(screenArea(screen));
}

Result<QImage> X11ScreenGrabber::grab(QScreen* screen, const QRect& pixels) {
    xcb_connection_t* c = X11::connection();
    if (!screen || !c) return Failure{QStringLiteral("The screen is gone.")};
    if (!rootHas32BitPixels(c))
        return Failure{QStringLiteral("The X server's colour depth is not supported.")};
    const QRect whole = screenArea(screen);
    const QRect area = pixels.translated(whole.topLeft()).intersected(whole);
    if (area.isEmpty()) return Failure{QStringLiteral("The area is off the screen.")};
    return grabArea(area);
}

Result<QImage> X11ScreenGrabber::grabArea(QRect pixels) {
    const size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * 4;
    if (sharedMemoryWorks_) {
        std::shared_ptr<Segment> segment = keptSegment(bytes);
        // Grabs that repeat get a segment at once: the X server writing into fresh shared pages
        // takes less than half the time of sending the pixels over a socket (a first capture's
        // picture of 2880 x 1800 in 22 ms instead of 57), and no second picture's worth of
        // memory is made later while the first is still held.
        if (!segment && use_ == Use::repeated) segment = newSegment(bytes);
        if (segment) {
            Result<QImage> shared =
                grabShared(X11::connection(), X11::defaultRoot(), pixels, segment);
            if (shared.ok()) return shared;
        }
    }
    Result<QImage> sent = grabPlain(pixels);
    if (sent.ok() && use_ == Use::repeated && sharedMemoryWorks_) prepareSegment(pixels);
    return sent;
}

X11ScreenGrabber::Segment::~Segment() {
    if (memory) shmdt(memory);
}

X11ScreenGrabber::~X11ScreenGrabber() {
    stopPreparing();
    if (warming_.joinable()) warming_.join();
    if (xcb_connection_t* c = X11::connection()) {
        for (const auto& segment : segments_) xcb_shm_detach(c, segment->xid);
        xcb_flush(c);
    }
}

void X11ScreenGrabber::trim() {
    known_.clear();
    stopPreparing();
    if (warming_.joinable()) warming_.join();
    xcb_connection_t* c = X11::connection();
    std::lock_guard lock(mutex_);
    // A segment still in use stays; its image lets it go when it is done.
    std::erase_if(segments_, [c](const std::shared_ptr<Segment>& segment) {
        if (segment->inUse) return false;
        if (c) xcb_shm_detach(c, segment->xid);
        return true;
    });
    if (c) xcb_flush(c);
}

void X11ScreenGrabber::setAside(const QImage& picture) {
    std::lock_guard lock(mutex_);
    for (const auto& segment : segments_) {
        if (segment->setAside || segment->memory != picture.constBits()) continue;
        // Shared memory: its pages go for both sides, and read as zero until written again.
        segment->setAside = madvise(segment->memory, segment->bytes, MADV_REMOVE) == 0;
    }
}

void X11ScreenGrabber::warmUp() {
    std::vector<std::shared_ptr<Segment>> cold;
    {
        std::lock_guard lock(mutex_);
        for (const auto& segment : segments_)
            if (std::exchange(segment->setAside, false)) cold.push_back(segment);
    }
    if (cold.empty()) return;
    if (warming_.joinable()) warming_.join();
    // Mapping pages in changes no pixel, so a grab may write into the segment meanwhile.
    warming_ = std::thread([cold = std::move(cold)] {
        for (const auto& segment : cold) LargeBuffer::prefault(segment->memory, segment->bytes);
    });
}

std::shared_ptr<X11ScreenGrabber::Segment> X11ScreenGrabber::newSegment(size_t bytes) {
    const auto segment = makeSegment(X11::connection(), bytes);
    if (!segment) return nullptr;
    std::lock_guard lock(mutex_);
    segments_.push_back(segment);
    return segment;
}

std::shared_ptr<X11ScreenGrabber::Segment> X11ScreenGrabber::keptSegment(size_t bytes) {
    std::lock_guard lock(mutex_);
    for (const auto& segment : segments_)
        if (segment->bytes >= bytes && !segment->inUse) return segment;
    return nullptr;
}

void X11ScreenGrabber::stopPreparing() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (preparing_.joinable()) preparing_.join();
    std::lock_guard lock(mutex_);
    stop_ = false;
}

// One thread at a time; a grab while it works sends its pixels too.
void X11ScreenGrabber::prepareSegment(QRect pixels) {
    if (!prepared_) return;
    if (preparing_.joinable()) preparing_.join();
    xcb_connection_t* c = X11::connection();
    const xcb_window_t root = X11::defaultRoot();
    if (!c) return;
    prepared_ = false;
    preparing_ = std::thread([this, c, root, pixels] {
        {
            std::unique_lock lock(mutex_);
            if (stopped_.wait_for(lock, prepareDelay, [this] { return stop_; })) {
                prepared_ = true;
                return;
            }
        }
        const auto segment = makeSegment(c, size_t(pixels.width()) * size_t(pixels.height()) * 4);
        // The X server faults in its side as it first writes: a grab now, so the next is fast.
        if (segment && grabShared(c, root, pixels, segment).ok()) {
            std::lock_guard lock(mutex_);
            segments_.push_back(segment);
        }
        prepared_ = true;
    });
}

std::shared_ptr<X11ScreenGrabber::Segment> X11ScreenGrabber::makeSegment(xcb_connection_t* c,
                                                                         size_t bytes) {
    bool serverRefuses = false;
    const auto attached = X11SharedMemory::attach(c, bytes, &serverRefuses);
    if (serverRefuses) sharedMemoryWorks_ = false;  // a remote server, most likely
    if (!attached) return nullptr;
    auto segment = std::make_shared<Segment>();
    segment->id = attached->id;
    segment->memory = attached->memory;
    segment->xid = attached->xid;
    segment->bytes = attached->bytes;
    LargeBuffer::prefault(segment->memory, bytes);
    return segment;
}

Result<QImage> X11ScreenGrabber::grabShared(xcb_connection_t* c, xcb_window_t root, QRect pixels,
                                            const std::shared_ptr<Segment>& segment) {
    X11::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, root, int16_t(pixels.x()), int16_t(pixels.y()),
                          uint16_t(pixels.width()), uint16_t(pixels.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->xid, 0),
        nullptr));
    if (!reply) return cannotRead(pixels);
    auto* memory = static_cast<uchar*>(segment->memory);
    makeOpaque(memory, size_t(pixels.width()) * size_t(pixels.height()));
    // The image borrows the segment until its last copy goes; then the next grab may reuse it.
    segment->inUse = true;
    auto keeper = std::make_unique<std::shared_ptr<Segment>>(segment);
    return QImage(
        memory, pixels.width(), pixels.height(), pixels.width() * 4, QImage::Format_RGB32,
        [](void* info) {
            std::unique_ptr<std::shared_ptr<Segment>> held(
                static_cast<std::shared_ptr<Segment>*>(info));
            (*held)->inUse = false;
        },
        keeper.release());
}

// Big replies come several times faster on a connection of their own than on Qt's, whose event
// thread reads alongside (2880 x 1800 here: 37 ms against 125, medians). The same server and
// root, or Qt's connection after all.
xcb_connection_t* X11ScreenGrabber::bandConnection() {
    if (!bands_) {
        int screen = 0;
        Connection own(xcb_connect(nullptr, &screen));
        bool same = !xcb_connection_has_error(own.get());
        if (same) {
            auto roots = xcb_setup_roots_iterator(xcb_get_setup(own.get()));
            for (; screen > 0 && roots.rem; --screen) xcb_screen_next(&roots);
            same = roots.rem && roots.data->root == X11::defaultRoot();
        }
        if (!same) return X11::connection();
        bands_ = std::move(own);
    }
    return bands_.get();
}

Result<QImage> X11ScreenGrabber::grabPlain(QRect pixels) {
    std::optional<QImage> image = LargeBuffer::image(pixels.size(), QImage::Format_RGB32);
    if (!image) return cannotRead(pixels);
    const size_t rowBytes = size_t(pixels.width()) * 4;
    const bool complete =
        readRootBands(bandConnection(), X11::defaultRoot(),
                      PixelArea{pixels.x(), pixels.y(), pixels.width(), pixels.height()},
                      [&](int row, int rows, const std::uint8_t* from) {
                          for (int i = 0; i < rows; ++i)
                              copyOpaque(image->scanLine(row + i), from + rowBytes * size_t(i),
                                         size_t(pixels.width()));
                          return true;
                      });
    if (!complete) return cannotRead(pixels);
    return std::move(*image);
}

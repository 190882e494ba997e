#include "X11ScreenGrabber.h"

#include "X11Connection.h"
#include "images/PixelScale.h"

#include <QScreen>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>

namespace {

// The root window's pixels map onto QImage only as 32-bit pixels of depth 24 or 32.
bool rootIsTrueColor32(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (screen->root_depth != 24 && screen->root_depth != 32) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth) return it.data->bits_per_pixel == 32;
    return false;
}

// X leaves the padding byte of each pixel undefined; QImage's RGB32 wants it 0xff.
void makeOpaque(uchar* pixels, size_t count) {
    auto* words = reinterpret_cast<uint32_t*>(pixels);
    for (size_t i = 0; i < count; ++i) words[i] |= 0xff000000u;
}

Failure cannotRead(QRect pixels) {
    return Failure{QStringLiteral("The X server did not give the pixels of the screen at %1,%2.")
                       .arg(pixels.x())
                       .arg(pixels.y())};
}

}  // namespace

QString X11ScreenGrabber::accessAdvice() const {
    return QStringLiteral(
        "Kelvane reads the screen through the X server. Make sure this session runs on X11 or "
        "XWayland and the screen is connected, then try again.");
}

Result<QImage> X11ScreenGrabber::grab(QScreen* screen) {
    xcb_connection_t* c = X11::connection();
    if (!screen || !c) return Failure{QStringLiteral("The screen is gone.")};
    if (!rootIsTrueColor32(c))
        return Failure{QStringLiteral("The X server's colour depth is not supported.")};
    const QRect pixels = PixelScale::screenPixels(screen->geometry(), screen->devicePixelRatio());
    if (sharedMemoryWorks_) {
        Result<QImage> shared = grabShared(pixels);
        if (shared.ok()) return shared;
    }
    return grabPlain(pixels);
}

Result<QImage> X11ScreenGrabber::grab(QScreen* screen, const QRect& pixels) {
    xcb_connection_t* c = X11::connection();
    if (!screen || !c) return Failure{QStringLiteral("The screen is gone.")};
    if (!rootIsTrueColor32(c))
        return Failure{QStringLiteral("The X server's colour depth is not supported.")};
    const QRect whole = PixelScale::screenPixels(screen->geometry(), screen->devicePixelRatio());
    const QRect area = pixels.translated(whole.topLeft()).intersected(whole);
    if (area.isEmpty()) return Failure{QStringLiteral("The area is off the screen.")};
    if (sharedMemoryWorks_) {
        Result<QImage> shared = grabShared(area);
        if (shared.ok()) return shared;
    }
    return grabPlain(area);
}

X11ScreenGrabber::Segment::~Segment() {
    if (memory) shmdt(memory);
}

X11ScreenGrabber::~X11ScreenGrabber() {
    if (xcb_connection_t* c = X11::connection()) {
        for (const auto& segment : segments_) xcb_shm_detach(c, segment->xid);
        xcb_flush(c);
    }
}

void X11ScreenGrabber::trim() {
    xcb_connection_t* c = X11::connection();
    // A segment still in use stays; its image lets it go when it is done.
    std::erase_if(segments_, [c](const std::shared_ptr<Segment>& segment) {
        if (segment->inUse) return false;
        if (c) xcb_shm_detach(c, segment->xid);
        return true;
    });
    if (c) xcb_flush(c);
}

std::shared_ptr<X11ScreenGrabber::Segment> X11ScreenGrabber::freeSegment(size_t bytes) {
    for (const auto& segment : segments_)
        if (segment->bytes >= bytes && !segment->inUse) return segment;
    xcb_connection_t* c = X11::connection();
    auto segment = std::make_shared<Segment>();
    segment->id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment->id < 0) return nullptr;
    segment->memory = shmat(segment->id, nullptr, 0);
    segment->xid = xcb_generate_id(c);
    X11::Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, segment->xid, uint32_t(segment->id), 0)));
    // Marked for removal now; it lives on while someone is attached, and no longer.
    shmctl(segment->id, IPC_RMID, nullptr);
    if (segment->memory == reinterpret_cast<void*>(-1)) {
        segment->memory = nullptr;
        return nullptr;
    }
#ifdef MADV_POPULATE_WRITE
    // One call maps every page; touching them one by one costs a fault per 4 KiB.
    madvise(segment->memory, bytes, MADV_POPULATE_WRITE);
#endif
    if (error) {
        sharedMemoryWorks_ = false;  // a remote server, most likely
        return nullptr;
    }
    segment->bytes = bytes;
    segments_.push_back(segment);
    return segment;
}

Result<QImage> X11ScreenGrabber::grabShared(QRect pixels) {
    xcb_connection_t* c = X11::connection();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) {
        sharedMemoryWorks_ = false;
        return cannotRead(pixels);
    }
    const size_t count = size_t(pixels.width()) * size_t(pixels.height());
    std::shared_ptr<Segment> segment = freeSegment(count * 4);
    if (!segment) return cannotRead(pixels);
    X11::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, X11::defaultRoot(), int16_t(pixels.x()), int16_t(pixels.y()),
                          uint16_t(pixels.width()), uint16_t(pixels.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->xid, 0),
        nullptr));
    if (!reply) return cannotRead(pixels);
    auto* memory = static_cast<uchar*>(segment->memory);
    makeOpaque(memory, count);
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

Result<QImage> X11ScreenGrabber::grabPlain(QRect pixels) {
    xcb_connection_t* c = X11::connection();
    X11::Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11::defaultRoot(),
                                          int16_t(pixels.x()), int16_t(pixels.y()),
                                          uint16_t(pixels.width()), uint16_t(pixels.height()), ~0u),
                            nullptr));
    if (!reply) return cannotRead(pixels);
    const int length = xcb_get_image_data_length(reply.get());
    if (length < pixels.width() * pixels.height() * 4) return cannotRead(pixels);
    QImage image(pixels.size(), QImage::Format_RGB32);
    if (image.isNull()) return cannotRead(pixels);
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()),
                size_t(pixels.width()) * 4 * pixels.height());
    makeOpaque(image.bits(), size_t(pixels.width()) * size_t(pixels.height()));
    return image;
}

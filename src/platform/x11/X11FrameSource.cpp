/*
 * Copies an area of the root window into a QImage, frame after frame. create() picks a connection,
 * checks the depth and the area, and sets up XFixes and a shared segment where it can; read() then
 * takes the shared path or the sent one depending on segment_, and draws the pointer on top. The
 * cursor's image is kept between frames and converted again only when its serial changes.
 */
#include "platform/x11/X11FrameSource.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Reply.h"
#include "platform/x11/X11SharedMemory.h"

#include <QPainter>
#include <QScreen>

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/shm.h>

#include <cstring>

namespace {

Failure unreadable() {
    return {QStringLiteral("The screen could not be read.")};
}

}  // namespace

Result<std::unique_ptr<FrameSource>> X11FrameSource::create(const QRect& area, bool pointer) {
    auto source = std::unique_ptr<X11FrameSource>(new X11FrameSource);
    // A connection of its own, as the screen grabber keeps one: big replies come faster than on
    // Qt's, whose event thread reads alongside. It must reach the root Qt shows, else Qt's is used.
    int preferred = 0;
    source->c_ = xcb_connect(nullptr, &preferred);
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(source->c_));
    // Steps to the preferred screen's root: the count drops by one for each screen passed, so 0
    // stays on the first.
    for (; !xcb_connection_has_error(source->c_) && preferred > 0 && roots.rem; --preferred)
        xcb_screen_next(&roots);
    const bool own = !xcb_connection_has_error(source->c_) && roots.rem &&
                     (!X11::connection() || roots.data->root == X11::defaultRoot());
    // The connection made here is closed before it is replaced, and borrowed_ keeps the destructor
    // from closing Qt's.
    if (!own) {
        xcb_disconnect(source->c_);
        source->c_ = X11::connection();
        source->borrowed_ = true;
        if (!source->c_) return Failure{QStringLiteral("The X display is gone.")};
        roots = xcb_setup_roots_iterator(xcb_get_setup(source->c_));
        for (; roots.rem && roots.data->root != X11::defaultRoot(); xcb_screen_next(&roots)) {
        }
        if (!roots.rem) return Failure{QStringLiteral("The X display is gone.")};
    }
    xcb_connection_t* c = source->c_;
    xcb_screen_t* screen = roots.data;
    if (!screen || screen->root_depth < 24)
        return Failure{QStringLiteral("The X server's colour depth is not supported.")};
    source->root_ = screen->root;
    const QRect desktop(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // X refuses an image request that reaches past the root, so a partly outside area is turned
    // away here.
    if (area.isEmpty() || !desktop.contains(area))
        return Failure{QStringLiteral("The area is not on the desktop.")};
    source->area_ = area;
    source->pointer_ = pointer;

    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // XFixes answers its requests only once its version was asked.
        X11::Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        source->xfixes_ = version && version->major_version >= 1;
    }
    // Without a segment the pixels are sent over the connection.
    bool serverRefuses = false;
    // Four bytes a pixel: 1920 x 1080 needs 8,294,400 bytes, the size of an RGB32 frame of the
    // same area.
    if (const auto attached = X11SharedMemory::attach(
            c, size_t(area.width()) * size_t(area.height()) * 4, &serverRefuses)) {
        source->memory_ = attached->memory;
        source->segment_ = attached->xid;
    }
    return std::unique_ptr<FrameSource>(std::move(source));
}

QRect X11FrameSource::onDesktop(QScreen* screen, const QRect& pixels) {
    const QRect whole = X11::screenArea(screen);
    // Moves the rectangle by the screen's corner and cuts it to the screen: with a 1920 x 1080
    // screen at (1920, 0), a 100 x 50 rectangle at (1900, 10) lands at (3820, 10) and is cut to 20
    // wide.
    return pixels.translated(whole.topLeft()).intersected(whole);
}

X11FrameSource::~X11FrameSource() {
    // The detach goes over c_, so it has to come before the connection is closed.
    if (segment_) xcb_shm_detach(c_, segment_);
    if (memory_) shmdt(memory_);
    if (c_ && !borrowed_) xcb_disconnect(c_);
}

Status X11FrameSource::read(QImage& frame) {
    if (frame.size() != area_.size() || frame.format() != QImage::Format_RGB32)
        frame = QImage(area_.size(), QImage::Format_RGB32);
    if (frame.isNull()) return Failure{QStringLiteral("There isn't memory for the recording.")};
    Status read = segment_ ? readShared(frame) : readSent(frame);
    if (read && pointer_ && xfixes_) drawPointer(frame);
    return read;
}

Status X11FrameSource::readShared(QImage& frame) {
    X11::Reply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(c_,
                                xcb_shm_get_image(c_, root_, int16_t(area_.x()), int16_t(area_.y()),
                                                  uint16_t(area_.width()), uint16_t(area_.height()),
                                                  ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
                                nullptr));
    // The reply says the server has filled the segment; copying before it arrives could take an
    // older frame.
    if (!reply) return unreadable();
    std::memcpy(frame.bits(), memory_, size_t(frame.sizeInBytes()));
    return succeeded();
}

Status X11FrameSource::readSent(QImage& frame) {
    X11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(area_.x()), int16_t(area_.y()),
                      uint16_t(area_.width()), uint16_t(area_.height()), ~0u),
        nullptr));
    // A reply shorter than the frame would make the copy read past its end.
    if (!reply || xcb_get_image_data_length(reply.get()) < frame.sizeInBytes()) return unreadable();
    std::memcpy(frame.bits(), xcb_get_image_data(reply.get()), size_t(frame.sizeInBytes()));
    return succeeded();
}

void X11FrameSource::drawPointer(QImage& frame) {
    X11::Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr));
    if (!reply || reply->width == 0 || reply->height == 0) return;
    if (reply->cursor_serial != cursorSerial_ || cursor_.isNull()) {
        // Premultiplied ARGB, 32 bits a pixel, as QImage has it.
        const QImage borrowed(
            reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(reply.get())),
            reply->width, reply->height, reply->width * 4, QImage::Format_ARGB32_Premultiplied);
        // The QImage above only points into the reply, which is freed on return, so the cursor
        // kept needs its own pixels.
        cursor_ = borrowed.copy();
        cursorSerial_ = reply->cursor_serial;
        hotSpot_ = QPoint(reply->xhot, reply->yhot);
    }
    // The hot spot, not the image's corner, sits at the pointer: pointer (500, 300), hot spot (4,
    // 4) and area corner (400, 200) put the image at (96, 96).
    const QPoint at = QPoint(reply->x, reply->y) - hotSpot_ - area_.topLeft();
    if (!QRect(at, cursor_.size()).intersects(frame.rect())) return;
    QPainter painter(&frame);
    painter.drawImage(at, cursor_);
}

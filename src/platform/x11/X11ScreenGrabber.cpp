#include "X11ScreenGrabber.h"

#include "PixelScale.h"
#include "X11Connection.h"

#include <QScreen>

#include <xcb/shm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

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

Result<QImage> X11ScreenGrabber::grabShared(QRect pixels) {
    xcb_connection_t* c = X11::connection();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) {
        sharedMemoryWorks_ = false;
        return cannotRead(pixels);
    }
    const size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return cannotRead(pixels);
    void* memory = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    const auto attach = xcb_shm_attach_checked(c, segment, uint32_t(id), 0);
    X11::Reply<xcb_generic_error_t> attachError(xcb_request_check(c, attach));
    // Marked for removal now; the memory lives on while someone is attached.
    shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) return cannotRead(pixels);
    if (attachError) {
        shmdt(memory);
        sharedMemoryWorks_ = false;  // a remote server, most likely
        return cannotRead(pixels);
    }
    X11::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, X11::defaultRoot(), int16_t(pixels.x()), int16_t(pixels.y()),
                          uint16_t(pixels.width()), uint16_t(pixels.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr));
    xcb_shm_detach(c, segment);
    xcb_flush(c);
    if (!reply) {
        shmdt(memory);
        return cannotRead(pixels);
    }
    makeOpaque(static_cast<uchar*>(memory), size_t(pixels.width()) * size_t(pixels.height()));
    // The image keeps the shared memory; it is let go when the last copy of the image goes.
    return QImage(
        static_cast<uchar*>(memory), pixels.width(), pixels.height(), pixels.width() * 4,
        QImage::Format_RGB32, [](void* p) { shmdt(p); }, memory);
}

Result<QImage> X11ScreenGrabber::grabPlain(QRect pixels) {
    xcb_connection_t* c = X11::connection();
    X11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11::defaultRoot(), int16_t(pixels.x()),
                      int16_t(pixels.y()), uint16_t(pixels.width()), uint16_t(pixels.height()), ~0u),
        nullptr));
    if (!reply) return cannotRead(pixels);
    const int length = xcb_get_image_data_length(reply.get());
    if (length < pixels.width() * pixels.height() * 4) return cannotRead(pixels);
    QImage image(pixels.size(), QImage::Format_RGB32);
    if (image.isNull()) return cannotRead(pixels);
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()), size_t(pixels.width()) * 4 * pixels.height());
    makeOpaque(image.bits(), size_t(pixels.width()) * size_t(pixels.height()));
    return image;
}

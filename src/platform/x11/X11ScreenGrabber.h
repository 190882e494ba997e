#pragma once

#include "platform/ScreenGrabber.h"

#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads a screen's pixels from the X server: through a kept shared-memory segment when the server
// offers one (no copy on either side), else sent over the connection. Grabs that repeat make
// their segment at the first grab: faulting in a fresh 2880 x 1800 segment on both sides and
// reading into it takes about 22 ms here, against 57 ms for the same pixels sent in bands. A
// one-off grab (`Use::once`) sends the pixels. Where a segment cannot be had at once, the pixels
// are sent and one is made and faulted in on a thread of its own shortly after.
class X11ScreenGrabber : public ScreenGrabber {
public:
    explicit X11ScreenGrabber(Use use = Use::repeated);
    Result<QImage> grab(QScreen* screen) override;
    Result<QImage> grab(QScreen* screen, const QRect& pixels) override;
    QString accessAdvice() const override;
    void trim() override;
    // A copy's peak: the frozen screen's pages go while its result is encoded, and come back
    // on a thread of their own afterwards (20 MB of a 2880 x 1800 screen: about 3 ms to give
    // back, 9 ms to map in again).
    void setAside(const QImage& picture) override;
    void warmUp() override;

    ~X11ScreenGrabber() override;

private:
    struct Segment {
        int id = -1;
        void* memory = nullptr;
        size_t bytes = 0;
        uint32_t xid = 0;
        std::atomic<bool> inUse{false};
        bool setAside = false;  // its pages were given back; guarded by the grabber's mutex_
        ~Segment();
    };
    std::shared_ptr<Segment> keptSegment(size_t bytes);
    // A new segment, kept for the grabs after; none where the X server will not share memory.
    std::shared_ptr<Segment> newSegment(size_t bytes);
    // These two work on any thread, given the connection and root read on the main thread: the
    // X connection is thread-safe, Qt's application object is not.
    std::shared_ptr<Segment> makeSegment(xcb_connection_t* c, size_t bytes);
    void prepareSegment(QRect pixels);
    void stopPreparing();

    // The screen's rectangle in root pixels, from its RandR monitor. Kept while Qt reports the
    // same name, geometry and scale, so that scrolling captures ask the server once.
    QRect screenArea(QScreen* screen);
    Result<QImage> grabArea(QRect pixels);
    Result<QImage> grabShared(xcb_connection_t* c, xcb_window_t root, QRect pixels,
                              const std::shared_ptr<Segment>& segment);
    Result<QImage> grabPlain(QRect pixels);

    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
    xcb_connection_t* bandConnection();

    struct KnownScreen {
        QString name;
        QRect geometry;
        qreal scale = 0;
        QRect area;
    };
    std::vector<KnownScreen> known_;  // main thread only

    const Use use_;
    Connection bands_;  // for pixels sent over the connection
    std::atomic<bool> sharedMemoryWorks_{true};
    std::mutex mutex_;  // guards segments_ and stop_
    std::vector<std::shared_ptr<Segment>> segments_;
    bool stop_ = false;
    std::condition_variable stopped_;
    std::thread preparing_;
    std::atomic<bool> prepared_{true};  // the thread, if any, has finished
    std::thread warming_;
};

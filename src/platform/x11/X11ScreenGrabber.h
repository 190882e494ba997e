#pragma once

#include "ScreenGrabber.h"

#include <QRect>

#include <atomic>
#include <memory>
#include <vector>

// Reads a screen's pixels from the X server: through shared memory when the server offers it (no
// copy on either side), else through a plain GetImage.
class X11ScreenGrabber : public ScreenGrabber {
public:
    Result<QImage> grab(QScreen* screen) override;
    Result<QImage> grab(QScreen* screen, const QRect& pixels) override;
    QString accessAdvice() const override;
    void trim() override;

    ~X11ScreenGrabber() override;

private:
    // A shared-memory segment the X server writes into. Kept between captures: a fresh segment
    // costs a page fault per 4 KiB on both sides, which is most of a grab's time.
    struct Segment {
        int id = -1;
        void* memory = nullptr;
        size_t bytes = 0;
        uint32_t xid = 0;
        std::atomic<bool> inUse{false};
        ~Segment();
    };
    std::shared_ptr<Segment> freeSegment(size_t bytes);

    Result<QImage> grabShared(QRect pixels);
    Result<QImage> grabPlain(QRect pixels);
    bool sharedMemoryWorks_ = true;
    std::vector<std::shared_ptr<Segment>> segments_;
};

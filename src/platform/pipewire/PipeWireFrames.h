#pragma once

#include "platform/ScreenGrabber.h"

#include <QImage>

#include <memory>
#include <mutex>
#include <optional>

// A compositor's screen cast as a screen grabber: the frames of one PipeWire video node, of which
// the newest is kept. Frames arrive on PipeWire's own thread whenever the screen changes; a grab
// copies the newest, so it never waits for the compositor.
class PipeWireFrames : public ScreenGrabber {
public:
    // How a frame's four bytes per pixel lie in memory.
    enum class Order { bgrx, rgbx };

    PipeWireFrames();
    ~PipeWireFrames() override;

    // Starts taking the frames of `node` from this session's PipeWire daemon.
    Status open(quint32 node);
    // Stops taking frames and forgets the newest. Safe to call at any time.
    void close();
    // Whether a frame has come since `open`.
    bool hasFrame() const;

    Result<QImage> grab(QScreen* screen) override;
    // `pixels` are in the screen's device pixels; a cast made at another size is scaled to it.
    Result<QImage> grab(QScreen* screen, const QRect& pixels) override;
    QString accessAdvice() const override;

    // A frame from a buffer of `size` bytes: `height` rows of `stride` bytes from `offset`, four
    // bytes per pixel. Nothing when the rows do not fit in the buffer.
    static std::optional<QImage> picture(const uchar* data, qsizetype size, qsizetype offset,
                                         qsizetype stride, QSize frame, Order order);

private:
    struct Stream;
    friend struct Stream;
    void store(QImage frame);
    void fail(const QString& why);

    std::unique_ptr<Stream> stream_;
    mutable std::mutex mutex_;  // the newest frame and the error, written on PipeWire's thread
    QImage newest_;
    QString error_;
};

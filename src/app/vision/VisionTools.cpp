#include "vision/VisionTools.h"

#include "images/LargeBuffer.h"

namespace {

VisionTools* current = nullptr;

VisionTools::Lines recognize(TextRecognizer* recognizer, const QImage& image) {
    if (!recognizer) return Failure{QStringLiteral("Text recognition isn't available.")};
    return recognizer->recognize(image);
}

}  // namespace

VisionTools::VisionTools(std::unique_ptr<TextRecognizer> recognizer, QObject* parent)
    : QObject(parent), worker_(std::make_unique<QObject>()), recognizer_(std::move(recognizer)) {
    thread_.setObjectName(QStringLiteral("Kelvane text recognition"));
    worker_->moveToThread(&thread_);
    thread_.start();
    if (!current) current = this;
}

VisionTools::~VisionTools() {
    if (current == this) current = nullptr;
    // Jobs not yet started are dropped; a running one is finished first.
    thread_.quit();
    thread_.wait();
}

VisionTools* VisionTools::shared() {
    return current;
}

void VisionTools::observations(const QImage& image, QObject* receiver,
                               std::function<void(Lines)> done) {
    const bool anyone = receiver == nullptr;
    QPointer<QObject> target(receiver);
    TextRecognizer* recognizer = recognizer_.get();
    QMetaObject::invokeMethod(worker_.get(), [this, image, recognizer, anyone, target, done] {
        Lines lines = recognize(recognizer, image);
        // Back on the main thread, through this object, which outlives every job.
        QMetaObject::invokeMethod(
            this,
            [anyone, target, done, lines = std::move(lines)] {
                if (anyone || target) done(lines);
            },
            Qt::QueuedConnection);
    });
}

VisionTools::Lines VisionTools::observationsNow(const QImage& image) {
    std::optional<Lines> lines;
    QMetaObject::invokeMethod(
        worker_.get(), [&] { lines = recognize(recognizer_.get(), image); },
        Qt::BlockingQueuedConnection);
    return std::move(*lines);
}

void VisionTools::release() {
    QMetaObject::invokeMethod(worker_.get(), [this] {
        if (recognizer_) recognizer_->release();
        LargeBuffer::returnFreedMemory();
    });
}

void VisionTools::text(const QImage& image, QObject* receiver,
                       std::function<void(Result<QString>)> done) {
    observations(image, receiver, [done](Lines lines) {
        if (!lines) return done(lines.failure());
        done(ReadingOrder::text(lines.value()));
    });
}

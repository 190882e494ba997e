/*
 * Reads text and finds faces and personal information in pictures without holding up the main
 * thread. A request becomes a job posted to worker_, which lives in thread_, so jobs run one at a
 * time in the order they were posted. run() posts the answer back to this object's thread and
 * calls the callback there; observationsNow() waits for its answer instead. text() and copyText()
 * build on observations().
 */
#include "app/vision/VisionTools.h"

#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/vision/PersonalInfoSearch.h"
#include "core/images/LargeBuffer.h"
#include "core/text/RecognitionLanguages.h"
#include "platform/Platform.h"

namespace {

VisionTools* sharedTools = nullptr;

// Runs on the worker thread. The languages are set for each job, since the jobs share one
// recognizer and the setting may have changed between them.
VisionTools::Lines recognize(TextRecognizer* recognizer, const QImage& image,
                             const QStringList& languages) {
    if (!recognizer) return Failure{QStringLiteral("Text recognition isn't available.")};
    recognizer->setLanguages(languages);
    return recognizer->recognize(image);
}

}  // namespace

VisionTools::VisionTools(std::unique_ptr<TextRecognizer> recognizer,
                         std::unique_ptr<FaceDetector> detector, QObject* parent)
    : QObject(parent),
      worker_(std::make_unique<QObject>()),
      recognizer_(std::move(recognizer)),
      detector_(std::move(detector)) {
    thread_.setObjectName(QStringLiteral("Kelvane text recognition"));
    // Qt can't move an object that has a parent to another thread, so the worker has none.
    worker_->moveToThread(&thread_);
    thread_.start();
    // The first instance stays the shared one until it is destroyed; later ones don't replace it.
    if (!sharedTools) sharedTools = this;
}

VisionTools::~VisionTools() {
    if (sharedTools == this) sharedTools = nullptr;
    // Jobs not yet started are dropped; a running one is finished first.
    thread_.quit();
    // This has to end before the members go, because a running job uses recognizer_ or detector_
    // through a bare pointer.
    thread_.wait();
}

QStringList VisionTools::languages() {
    return RecognitionLanguages::chosen(Settings::stringList(Settings::TextLanguages),
                                        Platform::textLanguages(), QLocale());
}

VisionTools* VisionTools::shared() {
    return sharedTools;
}

template <class Answer>
void VisionTools::run(std::function<Answer()> job, QObject* receiver,
                      std::function<void(Answer)> done) {
    // Tells a caller that named no receiver, and gets its answer regardless, from one whose
    // receiver has since been destroyed: target is null in both cases.
    const bool anyone = receiver == nullptr;
    QPointer<QObject> target(receiver);
    QMetaObject::invokeMethod(worker_.get(), [this, job, anyone, target, done] {
        Answer answer = job();
        // Back on the main thread, through this object, which outlives every job.
        QMetaObject::invokeMethod(
            this,
            [anyone, target, done, answer = std::move(answer)] {
                // Tested on delivery and not in the job, as the receiver may go while the answer
                // is on its way.
                if (anyone || target) done(answer);
            },
            Qt::QueuedConnection);
    });
}

void VisionTools::observations(const QImage& image, QObject* receiver,
                               std::function<void(Lines)> done) {
    TextRecognizer* recognizer = recognizer_.get();
    // languages() is evaluated while the capture is made, on the caller's thread, so the job
    // doesn't read the settings itself.
    run<Lines>([recognizer, image,
                languages = languages()] { return recognize(recognizer, image, languages); },
               receiver, std::move(done));
}

void VisionTools::faces(const QImage& image, QObject* receiver, std::function<void(Boxes)> done) {
    FaceDetector* detector = detector_.get();
    run<Boxes>(
        [detector, image]() -> Boxes {
            if (!detector) return Failure{FaceDetector::unavailable()};
            return detector->faces(image);
        },
        receiver, std::move(done));
}

void VisionTools::personalInfo(const QImage& image, const QStringList& keywords, QObject* receiver,
                               std::function<void(Boxes)> done) {
    TextRecognizer* recognizer = recognizer_.get();
    run<Boxes>(
        [recognizer, image, keywords, languages = languages()]() -> Boxes {
            if (!recognizer) return Failure{QStringLiteral("Text recognition isn't available.")};
            recognizer->setLanguages(languages);
            return PersonalInfoSearch::boxes(*recognizer, image, keywords);
        },
        receiver, std::move(done));
}

// Blocks until the jobs posted earlier and this one are done, which is why capturing locals by
// reference works. Called from the worker thread it would wait for itself forever.
VisionTools::Lines VisionTools::observationsNow(const QImage& image) {
    std::optional<Lines> lines;
    QMetaObject::invokeMethod(
        worker_.get(),
        [&, languages = languages()] { lines = recognize(recognizer_.get(), image, languages); },
        Qt::BlockingQueuedConnection);
    return std::move(*lines);
}

// Queued like a job, so it can't take the recognizer or detector away from work that is running or
// was posted before it.
void VisionTools::release() {
    QMetaObject::invokeMethod(worker_.get(), [this] {
        if (recognizer_) recognizer_->release();
        if (detector_) detector_->release();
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

void VisionTools::copyText(const QImage& image) {
    const auto put = [](const Result<QString>& text) {
        // A failed reading and an empty one end in the same message, and the clipboard keeps what
        // it had.
        if (!text || text.value().isEmpty()) return HUD::show(QStringLiteral("No text found"));
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(text.value());
        HUD::show(QStringLiteral("Text copied"));
    };
    if (VisionTools* vision = VisionTools::shared()) {
        // No receiver: the text is copied even if the window that asked has closed by then.
        vision->text(image, nullptr, put);
    } else {
        put(Failure{});
    }
}

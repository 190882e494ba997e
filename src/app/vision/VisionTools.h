#pragma once

#include "core/base/Result.h"
#include "core/text/TextObservation.h"
#include "platform/FaceDetector.h"
#include "platform/TextRecognizer.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

// Text recognition and face detection for the whole application, off the main thread: one worker
// thread holds the recognizer and the detector (each set up at its first use) and takes jobs in
// the order they come. Answers come back on the main thread, to a receiver that is still alive.
class VisionTools : public QObject {
    Q_OBJECT
public:
    explicit VisionTools(std::unique_ptr<TextRecognizer> recognizer,
                         std::unique_ptr<FaceDetector> detector = nullptr,
                         QObject* parent = nullptr);
    ~VisionTools() override;

    // The application's recognition service; null when none is running.
    static VisionTools* shared();
    // Reads the picture's text in the background and puts it on the clipboard ("Text copied"),
    // or says "No text found" (also when reading fails). The job keeps its own copy.
    static void copyText(const QImage& image);
    // The languages text is read in now, as the settings choose among those installed.
    static QStringList languages();

    using Lines = Result<QList<TextObservation>>;
    // The lines of text of a picture, in the recognizer's order. `done` runs on the main thread
    // unless `receiver` is gone by then (no receiver: it always runs).
    void observations(const QImage& image, QObject* receiver, std::function<void(Lines)> done);
    // The same, waiting for the answer (for checks that need it at once).
    Lines observationsNow(const QImage& image);
    using Boxes = Result<QList<QRectF>>;
    // The faces of a picture: boxes in its unit square, origin at the bottom left.
    void faces(const QImage& image, QObject* receiver, std::function<void(Boxes)> done);
    // The boxes (unit square, origin bottom left) of the personal information in the text of a
    // picture: e-mail addresses, phone, identity and card numbers, and the keywords.
    void personalInfo(const QImage& image, const QStringList& keywords, QObject* receiver,
                      std::function<void(Boxes)> done);

    // Gives the recognizer's memory back once the jobs before have run (after a while without
    // captures); the next job sets it up again.
    void release();
    // The whole text of a picture in reading order; empty when there is none.
    void text(const QImage& image, QObject* receiver, std::function<void(Result<QString>)> done);

private:
    // Runs `job` on the worker and hands its answer to `done` on the main thread.
    template <class Answer>
    void run(std::function<Answer()> job, QObject* receiver, std::function<void(Answer)> done);

    QThread thread_;
    std::unique_ptr<QObject> worker_;  // lives on thread_
    // Used only on thread_, by one job at a time.
    std::unique_ptr<TextRecognizer> recognizer_;
    std::unique_ptr<FaceDetector> detector_;
};

#pragma once

#include "platform/VideoCodecs.h"
#include "app/recording/Recorder.h"

#include <QWidget>

#include <atomic>
#include <functional>

class QLabel;
class QThreadPool;
class QPushButton;

// What a finished recording offers: its first frame, how long it is and what was dropped, and
// Copy (Ctrl+C), Save As… (Ctrl+S), Show in Files, Upload (Ctrl+D, for a private link) and Make a
// GIF. Deletes itself when closed.
class RecordingResult : public QWidget {
    Q_OBJECT
public:
    using Upload = std::function<void(const QString& path, const QImage& still)>;
    // Its reading and GIF making run in `work`, which the owner waits for (after setting
    // `cancelled`) before the codecs go.
    RecordingResult(VideoCodecs& codecs, const Recorder::Outcome& outcome, Upload upload,
                    QThreadPool& work, const std::atomic<bool>& cancelled,
                    QWidget* parent = nullptr);

    // What the window says under the picture.
    static QString summary(const Recorder::Outcome& outcome, const QSize& size);
    QString note() const;

private:
    void showFirstFrame(const QImage& frame);
    void makeGif();
    void saveAs();

    VideoCodecs& codecs_;
    Upload upload_;
    QThreadPool& work_;
    const std::atomic<bool>& cancelled_;
    QImage still_;
    Recorder::Outcome outcome_;
    QLabel* picture_;
    QLabel* note_;
    QPushButton* gif_;
};

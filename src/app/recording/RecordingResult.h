#pragma once

#include "VideoCodecs.h"
#include "recording/Recorder.h"

#include <QWidget>

class QLabel;
class QPushButton;

// What a finished recording offers: its first frame, how long it is and what was dropped, and
// Copy, Save As…, Show in Files and Make a GIF. Deletes itself when closed.
class RecordingResult : public QWidget {
    Q_OBJECT
public:
    RecordingResult(VideoCodecs& codecs, const Recorder::Outcome& outcome,
                    QWidget* parent = nullptr);

    // What the window says under the picture.
    static QString summary(const Recorder::Outcome& outcome, const QSize& size);
    QString note() const;

private:
    void showFirstFrame(const QImage& frame);
    void makeGif();

    VideoCodecs& codecs_;
    Recorder::Outcome outcome_;
    QLabel* picture_;
    QLabel* note_;
    QPushButton* gif_;
};

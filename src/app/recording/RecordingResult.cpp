/*
 * Shows a finished recording and acts on its file. The constructor builds the window at once with
 * a summary that lacks the picture size, and a worker then reads the first frame and posts it back
 * to showFirstFrame(), which fills in both. Making a GIF follows the same path: the work runs in
 * the pool and its result is posted to the main thread. The window may be closed in the meantime,
 * so the jobs carry copies of the paths and a QPointer that is checked before the window is
 * touched.
 */
#include "app/recording/RecordingResult.h"

#include "app/base/AppIcon.h"
#include "app/base/Desktop.h"
#include "app/base/VideoFiles.h"
#include "app/recording/GifMaker.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

constexpr int previewWidth = 480;

QString duration(qint64 ms) {
    // Rounded to the nearest second: 59,500 ms gives 60 and so "1:00", while 61,499 ms gives
    // "1:01".
    const qint64 seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

RecordingResult::RecordingResult(VideoCodecs& codecs, const Recorder::Outcome& outcome,
                                 Upload upload, QThreadPool& work,
                                 const std::atomic<bool>& cancelled, QWidget* parent)
    : QWidget(parent, Qt::Window),
      codecs_(codecs),
      upload_(std::move(upload)),
      work_(work),
      cancelled_(cancelled),
      outcome_(outcome) {
    // The window can vanish while its jobs run, which is why they never capture `this`.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(outcome.path).fileName());
    setWindowIcon(AppIcon::make());
    auto* layout = new QVBoxLayout(this);
    picture_ = new QLabel(this);
    picture_->setMinimumSize(previewWidth, previewWidth * 9 / 16);
    picture_->setAlignment(Qt::AlignCenter);
    // The size is not known until a frame has been decoded, so the summary leaves it out for now.
    note_ = new QLabel(summary(outcome, {}), this);
    note_->setWordWrap(true);
    layout->addWidget(picture_);
    layout->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    // A shortcut clicks its button, so key and mouse take the same path; an empty key sequence
    // makes a button without shortcut or tooltip.
    const auto add = [&](const QString& label, QKeySequence keys, auto action) {
        auto* button = new QPushButton(label, this);
        connect(button, &QPushButton::clicked, this, action);
        if (!keys.isEmpty()) {
            auto* shortcut = new QShortcut(keys, this);
            connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
            button->setToolTip(keys.toString(QKeySequence::NativeText));
        }
        buttons->addWidget(button);
        return button;
    };
    add(QStringLiteral("Copy"), QKeySequence::Copy, [this] {
        VideoFiles::copy(outcome_.path);
        note_->setText(QStringLiteral("Copied."));
    });
    add(QStringLiteral("Save As…"), QKeySequence(Qt::ControlModifier | Qt::Key_S),
        [this] { saveAs(); });
    add(QStringLiteral("Show in Files"), {}, [this] { Desktop::reveal(outcome_.path); });
    // An empty function means no Upload button. still_ is read at the click, and is a null image
    // until the first frame has arrived.
    if (upload_)
        add(QStringLiteral("Upload"), QKeySequence(Qt::ControlModifier | Qt::Key_D),
            [this] { upload_(outcome_.path, still_); });
    gif_ = add(QStringLiteral("Make a GIF"), {}, [this] { makeGif(); });
    layout->addLayout(buttons);

    // The first frame, read on a worker: opening the decoder takes a moment.
    QPointer<RecordingResult> self(this);
    work_.start([self, &codecs, path = outcome.path] {
        QImage first;
        (void)codecs.read(path, [&](const QImage& frame, qint64) {
            // A deep copy, which stays valid whatever the reader does with its own frame;
            // returning false then ends the reading after this one.
            first = frame.copy();
            return false;
        });
        // Posted to the application object, which outlives the window, and `self` is checked
        // there, on the thread that deletes windows.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, first] {
            if (self) self->showFirstFrame(first);
        });
    });
}

// With 61,000 ms, 1280 by 720 and 3 dropped frames the first line is "1:01 · 1280 × 720 · 3 frames
// dropped". The last line says "copied", so the caller has to put the file on the clipboard
// itself.
QString RecordingResult::summary(const Recorder::Outcome& outcome, const QSize& size) {
    QStringList parts{duration(outcome.ms)};
    if (!size.isEmpty()) parts << QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
    if (outcome.dropped > 0)
        parts
            << (outcome.dropped == 1
                    ? QStringLiteral("1 frame dropped")
                    : QStringLiteral("%1 frames dropped").arg(QLocale().toString(outcome.dropped)));
    QString text = parts.join(QStringLiteral(" · "));
    if (outcome.reachedLongest) text += QStringLiteral("\nIt stopped at its longest length.");
    if (!outcome.problem.isEmpty()) text += u'\n' + outcome.problem;
    // arg() applies to this literal alone, so a percent sign in the problem text is left as it is.
    return text + QStringLiteral("\nSaved in %1 and copied.").arg(QFileInfo(outcome.path).path());
}

void RecordingResult::saveAs() {
    const QString suffix = QFileInfo(outcome_.path).suffix();
    const QString to =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Recording"), outcome_.path,
                                     QStringLiteral("Video (*.%1)").arg(suffix));
    // Empty means the dialog was cancelled. The recording's own path must be turned away here, or
    // the next step would delete the recording before copying it.
    if (to.isEmpty() || to == outcome_.path) return;
    // QFile::copy() refuses to overwrite, so an existing file has to go first.
    QFile::remove(to);  // the dialog asked before replacing it
    note_->setText(QFile::copy(outcome_.path, to)
                       ? QStringLiteral("Saved as %1.").arg(QFileInfo(to).fileName())
                       : QStringLiteral("Couldn't save it as %1.").arg(to));
}

QString RecordingResult::note() const {
    return note_->text();
}

void RecordingResult::showFirstFrame(const QImage& frame) {
    // Null when no frame could be read; the first summary then stays.
    if (frame.isNull()) return;
    still_ = frame;
    note_->setText(summary(outcome_, frame.size()));
    // Only the shown picture is scaled down, never up; still_ keeps the full size for the upload.
    picture_->setPixmap(QPixmap::fromImage(
        frame.width() > previewWidth ? frame.scaledToWidth(previewWidth, Qt::SmoothTransformation)
                                     : frame));
}

void RecordingResult::makeGif() {
    const QFileInfo video(outcome_.path);
    // completeBaseName() drops just the last suffix: "a.b.webm" becomes "a.b.gif", beside the
    // video.
    const QString gif = video.path() + u'/' + video.completeBaseName() + QStringLiteral(".gif");
    // Off until the job reports back, so this window can't have two jobs writing the same GIF.
    gif_->setEnabled(false);
    note_->setText(QStringLiteral("Making the GIF…"));
    QPointer<RecordingResult> self(this);
    // The pointers lead to objects outside the window, so the job can go on after the window has
    // closed.
    work_.start([self, codecs = &codecs_, cancelled = &cancelled_, path = outcome_.path, gif] {
        const Status made = GifMaker::make(*codecs, path, gif, {}, cancelled);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, made, gif] {
            if (!self) return;
            self->gif_->setEnabled(true);
            if (!made) {
                // A run that failed or was stopped midway may have left part of a GIF.
                QFile::remove(gif);
                self->note_->setText(
                    QStringLiteral("Couldn't make the GIF: %1.").arg(made.failure().message));
                return;
            }
            VideoFiles::copy(gif);
            self->note_->setText(QStringLiteral("The GIF is saved as %1 and copied.")
                                     .arg(QFileInfo(gif).fileName()));
        });
    });
}

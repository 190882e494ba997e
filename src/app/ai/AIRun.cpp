/*
 * Takes a picture and a prompt through one model run: it reads the key, submits the job, waits for
 * the address of the result, then downloads it and, for an edit, decodes it. run() puts a fresh
 * cancel token in task_ and the later steps work with copies of it, so cancel() reaches whichever
 * step is pending. Progress and results are published through phase_. An ending clears task_, sets
 * the final phase and then emits finished(), in that order, so a listener finds a settled run.
 */
#include "app/ai/AIRun.h"

#include "app/base/VideoFiles.h"

#include "app/base/Keychain.h"
#include "app/base/Settings.h"
#include "core/ai/AICatalog.h"
#include "core/images/Images.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

void AIRun::keyringKey(QObject* context, std::function<void(std::optional<QString>)> done) {
    if (Keychain* keychain = Keychain::shared())
        return keychain->zentrikKey(context, std::move(done));
    // Without a keychain the answer comes before this call returns, so a caller must have its
    // state ready beforehand.
    done(std::nullopt);
}

// original_ copies the image before source_ takes it by move. That follows the order the members
// are declared in, and swapping them would fill original_ from a moved-from image. A scale of 0, a
// negative one or NaN becomes 1.
AIRun::AIRun(Kind kind, QImage image, qreal scale, KeySource key, ZentrikClient client,
             QObject* parent)
    : QObject(parent),
      kind_(kind),
      original_(image),
      source_(std::move(image)),
      scale_(scale > 0 ? scale : 1),
      key_(std::move(key)),
      client_(std::move(client)) {}

const AIModel& AIRun::model() const {
    return kind_ == Kind::edit ? Settings::aiEditModel() : Settings::aiVideoModel();
}

QString AIRun::caption() const {
    return model().label + QStringLiteral(
                               " through Zentrik · $0.02 plus the model's price on your "
                               "Replicate account · change it in Settings");
}

// The phase is stored before the signal, because listeners read it back through phase().
void AIRun::setPhase(Phase phase) {
    phase_ = std::move(phase);
    emit changed();
}

void AIRun::setPrompt(const QString& prompt) {
    if (prompt_ == prompt) return;
    prompt_ = prompt;
    emit changed();
}

void AIRun::run() {
    if (running()) return;
    const QString p = prompt_.trimmed();
    if (kind_ == Kind::edit && p.isEmpty()) return;
    setPhase(Running{QStringLiteral("Sending…")});
    const CancelToken cancel;
    // Set before the key is asked for: the key source may answer at once, and start() dereferences
    // task_.
    task_ = cancel;
    key_(this, [this, p, cancel](std::optional<QString> key) {
        // cancel() has already gone back to the prompt and emitted finished().
        if (cancel.isCancelled()) return;
        if (!key) {
            task_.reset();
            setPhase(Failed{QStringLiteral("Add your Zentrik API key in Settings first.")});
            emit finished();
            return;
        }
        start(*key, p);
    });
}

// Needs task_ to be set, which run() sees to. The picture sent is source_, so an edit that follows
// an edit builds on the last result, not on the screenshot.
void AIRun::start(const QString& key, const QString& prompt) {
    const bool video = kind_ == Kind::video;
    const AIModel& chosen = model();
    const QString imageURI = AICatalog::dataURI(source_, video ? 1280 : 1600);
    const std::optional<int> duration =
        video ? std::optional(Settings::videoSeconds()) : std::nullopt;
    const QJsonObject input = AICatalog::input(
        chosen, imageURI, video && prompt.isEmpty() ? AICatalog::defaultVideoPrompt : prompt,
        duration);
    setPhase(Running{QStringLiteral("Sending to %1…").arg(chosen.label)});
    const CancelToken cancel = *task_;
    client_.submit(
        key, chosen.id, input, this,
        [this, key, cancel, video](const ClientResult<QString>& job) {
            if (!job.ok()) return failed(job.failure());
            client_.wait(
                key, job.value(), video ? 900 : 300,
                [this](const QString& text) {
                    // A progress text that arrives after the run has ended must not put it back
                    // into Running.
                    if (running()) setPhase(Running{text});
                },
                this,
                [this](const ClientResult<QString>& address) {
                    if (!address.ok()) return failed(address.failure());
                    downloaded(address.value());
                },
                cancel);
        },
        cancel);
}

void AIRun::downloaded(const QString& address) {
    const CancelToken cancel = *task_;
    if (kind_ == Kind::edit) {
        setPhase(Running{QStringLiteral("Downloading the result…")});
        client_.download(
            address, this,
            [this, cancel](const ClientResult<QByteArray>& bytes) {
                if (!bytes.ok()) return failed(bytes.failure());
                decodeResult(bytes.value(), cancel);
            },
            cancel);
        return;
    }
    setPhase(Running{QStringLiteral("Downloading the video…")});
    const QString folder = VideoFiles::folder();
    if (!QDir().mkpath(folder))
        return failed(Failure{QStringLiteral("Couldn't make the folder %1.").arg(folder), 0});
    // The name is taken before the download starts, which is why a failed download has to remove
    // the file.
    const QString path =
        VideoFiles::reserve(folder, QDateTime::currentDateTime(), videoExtension(address));
    if (path.isEmpty())
        return failed(Failure{QStringLiteral("Couldn't make a file in %1.").arg(folder), 0});
    client_.downloadTo(
        address, path, this,
        [this, path](const ClientResult<Done>& saved) {
            if (!saved.ok()) {
                QFile::remove(path);  // the reserved name, still empty
                return failed(saved.failure());
            }
            // Copied before the phase changes, because the window then announces the video as
            // copied.
            VideoFiles::copy(path);
            task_.reset();
            setPhase(Video{path});
            emit finished();
        },
        cancel);
}

// The common end for failures and cancellations. A cancellation is no error to show, so it leads
// back to the prompt, whose text is kept.
void AIRun::failed(const ClientError& error) {
    task_.reset();
    setPhase(isCancellation(error) ? Phase(Prompt{})
                                   : Phase(Failed{ZentrikClient::friendly(error)}));
    emit finished();
}

void AIRun::decodeResult(const QByteArray& bytes, const CancelToken& cancel) {
    // A large picture takes a while to decode, which the window must not wait for. Qt's reader
    // refuses one that would need more memory than its allocation limit (128 MiB in Qt 6.4).
    QThreadPool::globalInstance()->start([bytes, cancel, self = QPointer<AIRun>(this)]() mutable {
        std::optional<QImage> image = Images::decode(bytes);
        // Answered through the application, which outlives this run and the worker. The token
        // and the guard move along, so that they end on the main thread they belong to.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [image = std::move(image), cancel = std::move(cancel), self = std::move(self)] {
                // Checked here on the main thread, as the run may have been deleted or cancelled
                // while the worker was decoding.
                if (!self || cancel.isCancelled()) return;
                if (!image)
                    return self->failed(
                        Failure{QStringLiteral("The model's picture couldn't be read."), 0});
                // The next edit starts from this result; original_ keeps the screenshot.
                self->source_ = *image;
                self->task_.reset();
                self->setPhase(Edited{*image});
                emit self->finished();
            });
    });
}

// Works on a copy of the token, because failed() resets task_ if the client reports the
// cancellation from inside cancel.cancel(). The last block is then skipped, so finished() is not
// emitted twice.
void AIRun::cancel() {
    if (!task_) return;
    const CancelToken cancel = *task_;
    cancel.cancel();
    // Cancelled while the key was read: nothing else will answer.
    if (task_) {
        task_.reset();
        setPhase(Prompt{});
        emit finished();
    }
}

// Only the path is looked at, so a query after the name does not count. A path ending in
// "clip.webm" gives "webm", while "clip" has no suffix and "clip.x" one that is too short, so both
// give "mp4".
QString AIRun::videoExtension(const QString& address) {
    if (address.startsWith(QStringLiteral("data:"))) return QStringLiteral("mp4");
    const QUrl url(address);
    if (!url.isValid()) return QStringLiteral("mp4");
    const QString suffix = QFileInfo(url.path()).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{2,5}$"));
    return plain.match(suffix).hasMatch() ? suffix : QStringLiteral("mp4");
}

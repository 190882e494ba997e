/*
 * Puts off opening the engine modules until a service is needed. Each lazy class keeps a module
 * path, finds the module's factory function by name through `resolve`, owns the object that it
 * makes and forwards calls to it. `tried_` allows one attempt per object, so after a failure later
 * calls report the service as unavailable without opening the module again. The text and face
 * classes rely on being used from one thread at a time, while the video class locks, because it
 * can load on a thread of its own.
 */
#include "platform/engines/Engines.h"

#include <QLibrary>

#include <mutex>
#include <thread>

namespace {

// The module, opened once for the process and never closed (the engines' libraries keep
// threads and static state).
QFunctionPointer resolve(const QString& module, const char* name) {
    // One lock for all the lazy classes, which may load from different threads at once.
    static std::mutex guard;
    const std::lock_guard lock(guard);
    // Destroying a QLibrary does not unload its file, so the function returned stays valid after
    // this local is gone.
    QLibrary library(module);
    if (module.isEmpty() || !library.load()) return nullptr;
    return library.resolve(name);
}

class LazyTextRecognizer : public TextRecognizer {
public:
    explicit LazyTextRecognizer(QString module) : module_(std::move(module)) {}

    Result<QList<TextObservation>> recognize(const QImage& image) override {
        if (!engine()) return Failure{QStringLiteral("Text recognition isn't available.")};
        return engine_->recognize(image);
    }
    Result<QList<TextObservation>> recognizeLine(const QImage& image) override {
        if (!engine()) return Failure{QStringLiteral("Text recognition isn't available.")};
        return engine_->recognizeLine(image);
    }
    void setLanguages(const QStringList& languages) override {
        // Loads the engine if need be, so that languages set before the first picture reach it;
        // without an engine they are dropped.
        if (TextRecognizer* engine = this->engine()) engine->setLanguages(languages);
    }
    void release() override {
        // Tests `engine_` rather than calling `engine()`, so that giving memory back never opens a
        // module.
        if (engine_) engine_->release();
    }

private:
    // Null when the module or its function could not be found. The pointer stays owned here.
    TextRecognizer* engine() {
        if (!engine_ && !tried_) {
            tried_ = true;
            if (auto make = reinterpret_cast<MakeTextRecognizer>(
                    resolve(module_, "kelvaneMakeTextRecognizer")))
                engine_.reset(make());
        }
        return engine_.get();
    }

    QString module_;
    bool tried_ = false;
    std::unique_ptr<TextRecognizer> engine_;
};

class LazyFaceDetector : public FaceDetector {
public:
    LazyFaceDetector(QString module, QString modelFile)
        : module_(std::move(module)), modelFile_(std::move(modelFile)) {}

    Result<QList<QRectF>> faces(const QImage& image) override {
        if (!engine_ && !tried_) {
            tried_ = true;
            if (auto make =
                    reinterpret_cast<MakeFaceDetector>(resolve(module_, "kelvaneMakeFaceDetector")))
                engine_.reset(make(modelFile_.toUtf8().constData()));
        }
        if (!engine_) return Failure{unavailable()};
        return engine_->faces(image);
    }
    void release() override {
        if (engine_) engine_->release();
    }

private:
    QString module_, modelFile_;
    bool tried_ = false;
    std::unique_ptr<FaceDetector> engine_;
};

class LazyVideoCodecs : public VideoCodecs {
public:
    explicit LazyVideoCodecs(QString module) : module_(std::move(module)) {}
    ~LazyVideoCodecs() override {
        // Destroying a std::thread that is still joinable ends the process, and the thread uses
        // this object's members.
        if (loading_.joinable()) loading_.join();
    }

    // On a thread of its own, joined by the first call that needs the codecs, or at the end.
    void prepare() override {
        std::lock_guard lock(mutex_);
        // A thread that has finished but is not joined is still joinable, so a second call starts
        // no other.
        if (tried_ || loading_.joinable()) return;
        // The new thread waits for `mutex_` until `prepare` returns, then holds it for the whole
        // load. A call to `open` or `read` meanwhile waits in `codecs()` and finds the result
        // ready.
        loading_ = std::thread([this] {
            std::lock_guard loading(mutex_);
            load();
        });
    }
    Result<std::unique_ptr<VideoWriter>> open(const VideoWriter::Settings& settings) override {
        if (!codecs()) return Failure{unavailable()};
        // Used without the lock: `codecs_` is set at most once, before `codecs()` returns, so a
        // slow read does not block other threads.
        return codecs_->open(settings);
    }
    Status read(const QString& path,
                const std::function<bool(const QImage& frame, qint64 ms)>& each) override {
        if (!codecs()) return Failure{unavailable()};
        return codecs_->read(path, each);
    }

private:
    static QString unavailable() { return QStringLiteral("Video recording isn't available."); }
    VideoCodecs* codecs() {
        std::lock_guard lock(mutex_);
        load();
        return codecs_.get();
    }
    // Call with `mutex_` held; it guards `tried_` and `codecs_`.
    void load() {
        if (codecs_ || tried_) return;
        tried_ = true;
        if (auto make =
                reinterpret_cast<MakeVideoCodecs>(resolve(module_, "kelvaneMakeVideoCodecs")))
            codecs_.reset(make());
    }

    QString module_;
    std::mutex mutex_;
    std::thread loading_;
    bool tried_ = false;
    std::unique_ptr<VideoCodecs> codecs_;
};

}  // namespace

namespace Engines {

std::unique_ptr<TextRecognizer> lazyTextRecognizer(const QString& module) {
    return std::make_unique<LazyTextRecognizer>(module);
}

std::unique_ptr<FaceDetector> lazyFaceDetector(const QString& module, const QString& modelFile) {
    return std::make_unique<LazyFaceDetector>(module, modelFile);
}

std::unique_ptr<VideoCodecs> lazyVideoCodecs(const QString& module) {
    return std::make_unique<LazyVideoCodecs>(module);
}

}  // namespace Engines

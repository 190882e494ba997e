#include "engines/Engines.h"

#include "engines/ModuleCode.h"

#include <QLibrary>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

// The module, opened once for the process and never closed (the engines' libraries keep
// threads and static state), and the code it brought.
struct Module {
    std::mutex guard;
    bool opened = false;
    ModuleCode code;
};

Module& module() {
    static Module shared;
    return shared;
}

QFunctionPointer resolve(const QString& file, const char* name) {
    Module& m = module();
    const std::lock_guard lock(m.guard);
    const auto before = m.opened ? std::set<std::string>() : ModuleCode::loadedObjects();
    QLibrary library(file);
    if (file.isEmpty() || !library.load()) return nullptr;
    if (!std::exchange(m.opened, true)) m.code.remember(before);
    return library.resolve(name);
}

// Called once an engine has let its data go: its code leaves too until it runs again.
void giveBackCode() {
    Module& m = module();
    const std::lock_guard lock(m.guard);
    m.code.giveBackPages();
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
        if (TextRecognizer* engine = this->engine()) engine->setLanguages(languages);
    }
    void release() override {
        if (!engine_) return;
        engine_->release();
        giveBackCode();
    }

private:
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
        if (!engine_) return;
        engine_->release();
        giveBackCode();
    }

private:
    QString module_, modelFile_;
    bool tried_ = false;
    std::unique_ptr<FaceDetector> engine_;
};

}  // namespace

namespace Engines {

std::unique_ptr<TextRecognizer> lazyTextRecognizer(const QString& module) {
    return std::make_unique<LazyTextRecognizer>(module);
}

std::unique_ptr<FaceDetector> lazyFaceDetector(const QString& module, const QString& modelFile) {
    return std::make_unique<LazyFaceDetector>(module, modelFile);
}

}  // namespace Engines

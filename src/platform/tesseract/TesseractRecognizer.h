#pragma once

#include "platform/TextRecognizer.h"

#include <memory>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

// Text recognition with Tesseract's models (English unless told otherwise): automatic page layout,
// image blocks and empty lines left out, one thread. The engine is set up on the first call and
// kept, and set up again when the languages change.
class TesseractRecognizer : public TextRecognizer {
public:
    TesseractRecognizer();
    ~TesseractRecognizer() override;
    Result<QList<TextObservation>> recognize(const QImage& image) override;
    Result<QList<TextObservation>> recognizeLine(const QImage& image) override;
    void release() override;
    void setLanguages(const QStringList& languages) override;

private:
    Status start();
    Result<QList<TextObservation>> read(const QImage& image, int pageSegmentation);
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::optional<Failure> broken_;              // why the engine could not be set up
    QString languages_ = QStringLiteral("eng");  // as Tesseract takes them: "deu+eng"
};

// The module's entry points: the engines themselves, made on request.
#include "engines/Engines.h"
#include "opencv/BlazeFaceDetector.h"
#include "tesseract/TesseractRecognizer.h"

extern "C" {

__attribute__((visibility("default"))) TextRecognizer* kelvaneMakeTextRecognizer() {
    return new TesseractRecognizer();  // owned by the caller
}

__attribute__((visibility("default"))) FaceDetector* kelvaneMakeFaceDetector(
    const char* modelFile) {
    return new BlazeFaceDetector(QString::fromUtf8(modelFile));  // owned by the caller
}
}

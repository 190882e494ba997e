// The module's entry points: the engines themselves, made on request.
#include "platform/engines/Engines.h"
#include "platform/opencv/BlazeFaceDetector.h"
#include "platform/tesseract/TesseractRecognizer.h"

extern "C" {

__attribute__((visibility("default"))) TextRecognizer* kelvaneMakeTextRecognizer() {
    return new TesseractRecognizer();  // owned by the caller
}

__attribute__((visibility("default"))) FaceDetector* kelvaneMakeFaceDetector(
    const char* modelFile) {
    return new BlazeFaceDetector(QString::fromUtf8(modelFile));  // owned by the caller
}
}

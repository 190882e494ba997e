#pragma once

#include "platform/FaceDetector.h"
#include "platform/TextRecognizer.h"
#include "platform/VideoCodecs.h"

#include <QString>

#include <memory>

// Text recognition and face detection live in a module of their own (Tesseract, OpenCV and the
// libraries they bring are large), opened at their first use: an idle Kelvane never loads them.
// The module exports these two functions; the caller owns what they make.
extern "C" {
using MakeTextRecognizer = TextRecognizer* (*)();
using MakeFaceDetector = FaceDetector* (*)(const char* modelFile);
using MakeVideoCodecs = VideoCodecs* (*)();
}

namespace Engines {

// A recognizer and a detector that open `module` at their first call (on whatever thread makes
// it) and then hand every call to the module's engines. When the module is missing or broken,
// they say the service isn't available.
std::unique_ptr<TextRecognizer> lazyTextRecognizer(const QString& module);
std::unique_ptr<FaceDetector> lazyFaceDetector(const QString& module, const QString& modelFile);
// Video files, from a module of their own (FFmpeg's libraries), opened at the first recording.
std::unique_ptr<VideoCodecs> lazyVideoCodecs(const QString& module);

}  // namespace Engines

#pragma once

#include "base/Result.h"
#include "text/TextObservation.h"

#include <QImage>
#include <QList>

// Reads the text of a picture: one observation per line of text, in the order the reader finds
// them. Synchronous and not thread-safe: one thread at a time uses a recognizer, and a slow
// first call may set up the engine.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual Result<QList<TextObservation>> recognize(const QImage& image) = 0;
    // Gives back the engine's memory while text is not being read; the next call sets it up
    // again.
    virtual void release() {}
};

#pragma once

#include "core/base/Result.h"
#include "core/text/TextObservation.h"

#include <QImage>
#include <QList>
#include <QStringList>

// Reads the text of a picture: one observation per line of text, in the order the reader finds
// them. Synchronous and not thread-safe: one thread at a time uses a recognizer, and a slow
// first call may set up the engine.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual Result<QList<TextObservation>> recognize(const QImage& image) = 0;
    // Reads a picture of one line of text (a line `recognize` found, cut out and enlarged) as
    // that one line, which reads small text more surely than a whole page does. As a page unless
    // the engine knows better.
    virtual Result<QList<TextObservation>> recognizeLine(const QImage& image) {
        return recognize(image);
    }
    // Gives back the engine's memory while text is not being read; the next call sets it up
    // again.
    virtual void release() {}
    // The languages to read in from the next call on, by Tesseract's names ("deu", "eng"), the
    // first the main one. Engines that know one language keep it.
    virtual void setLanguages(const QStringList& languages) { (void)languages; }
};

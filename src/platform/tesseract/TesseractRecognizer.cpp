/*
 * Turns an image into lines of text with normalized boxes for each line and its characters. A read
 * starts the engine if none is kept, hands it a grey copy of the image and walks the result symbol
 * by symbol, collecting words in a LineReader that becomes a TextObservation when the next line
 * begins or the walk ends. The engine, the language string and a remembered start failure live
 * across calls; changing the languages drops the engine and the failure, so the next read starts
 * afresh.
 */
#include "platform/tesseract/TesseractRecognizer.h"

#include "core/text/InkColumns.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace {

// Boxes from Tesseract are pixel rectangles (left, top, right, bottom) from the top left.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    // The right and bottom edges lie just outside the box, so the size is a plain difference: left
    // 10 and right 14 give a width of 4.
    QRect rect() const { return QRect(left, top, right - left, bottom - top); }
};

PixelBox boxAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    PixelBox box;
    it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
    return box;
}

// Scales to fractions of the image and measures y from the bottom edge. In a 200 x 100 image, a
// box at left 20, top 10, 40 wide and 20 high becomes x 0.1, y (100 - 10 - 20) / 100 = 0.7, width
// 0.2, height 0.2.
QRectF normalized(const QRect& r, QSize size) {
    const qreal w = size.width(), h = size.height();
    return QRectF(r.left() / w, (h - r.top() - r.height()) / h, r.width() / w, r.height() / h);
}

struct Symbol {
    QString text;
    QRect box;
};

// A line being read: its words, each a list of symbols.
struct LineReader {
    QRect box;
    QList<QList<Symbol>> words;
    QList<QRect> wordBoxes;
    float confidence = 100;  // of its least certain word

    // Character boxes from the ink where a word's columns split into exactly its symbols.
    TextObservation finish(const QImage& grey) const {
        TextObservation line;
        for (qsizetype w = 0; w < words.size(); ++w) {
            // A joining space gets an empty box, which keeps characters at one entry per UTF-16
            // unit of text.
            if (!line.text.isEmpty()) {
                line.text.append(u' ');
                line.characters.append(QRectF());
            }
            const auto& symbols = words[w];
            const auto columns = InkColumns::characters(grey, wordBoxes[w], int(symbols.size()));
            for (qsizetype s = 0; s < symbols.size(); ++s) {
                QRect box = symbols[s].box;
                // Ink columns replace only the left and right edges; top and bottom stay
                // Tesseract's.
                if (columns)
                    box = QRect(QPoint((*columns)[s].left(), box.top()),
                                QPoint((*columns)[s].right(), box.bottom()));
                // A symbol of several UTF-16 units repeats its box for each, so an index into the
                // text also finds its box.
                for (qsizetype unit = 0; unit < symbols[s].text.size(); ++unit) {
                    line.characters.append(normalized(box, grey.size()));
                }
                line.text.append(symbols[s].text);
            }
        }
        line.box = normalized(box, grey.size());
        line.confidence = confidence;
        return line;
    }
};

QString textAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    const std::unique_ptr<char[]> text(it.GetUTF8Text(level));
    return text ? QString::fromUtf8(text.get()) : QString();
}

}  // namespace

TesseractRecognizer::TesseractRecognizer() = default;
TesseractRecognizer::~TesseractRecognizer() {
    release();
}

void TesseractRecognizer::release() {
    if (api_) api_->End();
    api_.reset();
}

void TesseractRecognizer::setLanguages(const QStringList& languages) {
    const QString wanted =
        languages.isEmpty() ? QStringLiteral("eng") : languages.join(QLatin1Char('+'));
    if (wanted == languages_) return;
    languages_ = wanted;
    release();
    broken_.reset();
}

Status TesseractRecognizer::start() {
    if (api_) return succeeded();
    if (broken_) return *broken_;
    // Tesseract's networks ask for several OpenMP threads; on a small machine one is faster, and
    // the rest of the desktop keeps its cores.
    omp_set_max_active_levels(0);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, languages_.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        broken_ = Failure{
            languages_ == u"eng"
                ? QStringLiteral(
                      "Text recognition needs Tesseract's English data (tesseract-ocr-eng).")
                : QStringLiteral("Tesseract's data for %1 could not be loaded.").arg(languages_)};
        return *broken_;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api->SetVariable("debug_file", "/dev/null");
    // Kept only after Init succeeded, since a set api_ is what start() takes as ready.
    api_ = std::move(api);
    return succeeded();
}

Result<QList<TextObservation>> TesseractRecognizer::recognize(const QImage& image) {
    return read(image, tesseract::PSM_AUTO);
}

Result<QList<TextObservation>> TesseractRecognizer::recognizeLine(const QImage& image) {
    return read(image, tesseract::PSM_SINGLE_LINE);
}

Result<QList<TextObservation>> TesseractRecognizer::read(const QImage& image,
                                                         int pageSegmentation) {
    if (const Status ready = start(); !ready) return ready.failure();
    // The engine outlives the call, so a mode left by recognizeLine() would otherwise still hold
    // in recognize().
    api_->SetPageSegMode(tesseract::PageSegMode(pageSegmentation));
    // An image under 3 pixels either way gives no lines and no error, though a failed start is
    // reported first.
    if (image.isNull() || image.width() < 3 || image.height() < 3) return QList<TextObservation>();
    // Grey is what Tesseract reads anyway, and what the ink columns are found in.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // QImage pads its rows to 4 bytes, hence bytesPerLine: a grey row 101 pixels wide takes 104.
    api_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api_->SetSourceResolution(144);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return Failure{QStringLiteral("Couldn't read the text.")};
    }
    QList<TextObservation> lines;
    const std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    std::optional<LineReader> line;
    const auto close = [&] {
        if (!line) return;
        TextObservation read = line->finish(grey);
        if (!read.text.trimmed().isEmpty()) lines.append(std::move(read));
        line.reset();
    };
    if (it) {
        it->Begin();
        do {
            // continue in a do-while still runs the condition, so the iterator moves on.
            if (it->Empty(tesseract::RIL_SYMBOL)) continue;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                close();
                // With the previous line closed and none opened, the symbols of this line are
                // skipped below.
                if (!PTIsTextType(it->BlockType())) continue;
                line = LineReader{boxAt(*it, tesseract::RIL_TEXTLINE).rect(), {}, {}};
            }
            if (!line) continue;  // inside an image block
            if (it->IsAtBeginningOf(tesseract::RIL_WORD) || line->words.isEmpty()) {
                line->words.append(QList<Symbol>());
                line->wordBoxes.append(boxAt(*it, tesseract::RIL_WORD).rect());
                line->confidence = std::min(line->confidence, it->Confidence(tesseract::RIL_WORD));
            }
            line->words.last().append(
                {textAt(*it, tesseract::RIL_SYMBOL), boxAt(*it, tesseract::RIL_SYMBOL).rect()});
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    // The last line has no successor to close it.
    close();
    api_->Clear();
    return lines;
}

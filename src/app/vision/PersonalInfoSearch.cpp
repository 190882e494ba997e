#include "app/vision/PersonalInfoSearch.h"

#include "core/text/PersonalInfo.h"

#include <algorithm>
#include <optional>

namespace PersonalInfoSearch {

namespace {

constexpr qreal readableHeight = 48;  // pixels of a line's box that read well
constexpr qreal mostEnlarged = 4;

// A line worth a second look: it has something an address or a number is made of. With keywords
// every line is.
bool worthAnotherLook(const TextObservation& line, const QStringList& keywords) {
    if (!keywords.isEmpty()) return true;
    return std::any_of(line.text.begin(), line.text.end(),
                       [](QChar c) { return c.isDigit() || c == u'@'; });
}

// The picture's part under `box` (unit square, y up) with a margin, in pixels.
QRect cutFor(const QRectF& box, const QSize& size) {
    const QRectF pixels(box.left() * size.width(), (1 - box.bottom()) * size.height(),
                        box.width() * size.width(), box.height() * size.height());
    const qreal across = pixels.height() * 0.5, up = pixels.height() * 0.15;
    return pixels.adjusted(-across, -up, across, up).toAlignedRect() & QRect(QPoint(), size);
}

// The line under `line` read again on its own, placed in the whole picture.
std::optional<TextObservation> readAgain(TextRecognizer& recognizer, const QImage& image,
                                         const TextObservation& line) {
    const QRect cut = cutFor(line.box, image.size());
    if (cut.width() < 3 || cut.height() < 3) return std::nullopt;
    const qreal height = line.box.height() * image.height();
    const qreal scale = std::clamp(readableHeight / std::max<qreal>(height, 1), 1.0, mostEnlarged);
    QImage piece = image.copy(cut);
    if (scale > 1.05)
        piece = piece.scaled((QSizeF(piece.size()) * scale).toSize(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    const auto read = recognizer.recognizeLine(piece);
    if (!read || read->isEmpty()) return std::nullopt;
    const QList<TextObservation> lines =
        ReadingOrder::joined(read.value(), qreal(piece.width()) / piece.height());
    const auto longest = std::max_element(lines.begin(), lines.end(),
                                          [](const TextObservation& a, const TextObservation& b) {
                                              return a.text.size() < b.text.size();
                                          });
    if (longest == lines.end()) return std::nullopt;
    const QRectF part(qreal(cut.x()) / image.width(),
                      1 - qreal(cut.y() + cut.height()) / image.height(),
                      qreal(cut.width()) / image.width(), qreal(cut.height()) / image.height());
    return longest->placedIn(part);
}

// The second reading finds most of what the first did, with boxes a little apart: one mark for
// both, over the two.
void addFound(QList<QRectF>& boxes, const TextObservation& line, const QStringList& keywords) {
    for (const TextRange& range : PersonalInfo::ranges(line.text, keywords)) {
        const auto box = line.boxOf(range);
        if (!box) continue;
        const auto same = std::find_if(boxes.begin(), boxes.end(), [&](const QRectF& b) {
            const QRectF both = b.intersected(*box);
            const qreal smaller = std::min(b.width() * b.height(), box->width() * box->height());
            return both.width() * both.height() >= 0.5 * smaller;
        });
        if (same == boxes.end()) {
            boxes.append(*box);
        } else {
            *same = same->united(*box);
        }
    }
}

}  // namespace

Result<QList<QRectF>> boxes(TextRecognizer& recognizer, const QImage& image,
                            const QStringList& keywords) {
    const auto page = recognizer.recognize(image);
    if (!page) return page.failure();
    QList<QRectF> found;
    const qreal aspect = qreal(image.width()) / std::max(1, image.height());
    for (const TextObservation& line : ReadingOrder::joined(page.value(), aspect)) {
        addFound(found, line, keywords);
        if (!worthAnotherLook(line, keywords)) continue;
        if (const auto again = readAgain(recognizer, image, line))
            addFound(found, *again, keywords);
    }
    return found;
}

}  // namespace PersonalInfoSearch

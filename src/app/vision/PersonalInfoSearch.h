#pragma once

#include "platform/TextRecognizer.h"
#include "core/base/Result.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>

// Where a picture shows personal information, as boxes in its unit square (origin at the bottom
// left, y up). The page is read once; its lines are put back together where the reader cut them
// into columns, and every line that could hold an address or a number is cut out, enlarged until
// its letters are about 48 pixels high and read again as one line: small text, such as a
// terminal's on a large screen, is read far more surely so. What either reading finds is hidden.
// Runs on the recognizer's thread.
namespace PersonalInfoSearch {

Result<QList<QRectF>> boxes(TextRecognizer& recognizer, const QImage& image,
                            const QStringList& keywords);

}  // namespace PersonalInfoSearch

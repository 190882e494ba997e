/*
 * Gives the folders for Tesseract's data: TESSDATA_PREFIX alone when it is not empty, otherwise
 * one fixed system folder.
 */
#include "platform/tesseract/TesseractData.h"

#include <QtGlobal>

namespace TesseractData {

QStringList folders() {
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) return {prefix};
    return {QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")};
}

}  // namespace TesseractData

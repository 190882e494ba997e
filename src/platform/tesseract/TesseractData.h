#pragma once

#include <QStringList>

// Where Tesseract looks for its language data, as the engine does: $TESSDATA_PREFIX when set,
// else the folder Debian's Tesseract 5 is built to read. Plain files, no engine: the settings
// list the languages without loading the recognition module.
namespace TesseractData {

QStringList folders();

}  // namespace TesseractData

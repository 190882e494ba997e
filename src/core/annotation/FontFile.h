#pragma once

#include <QByteArray>
#include <QString>

// Reading of TrueType/OpenType font files that Qt does not offer.
namespace FontFile {

// The PostScript name (name record 6) of a single-face font file; empty when the bytes are not a
// font or carry no such name.
QString postScriptName(const QByteArray& font);

}  // namespace FontFile

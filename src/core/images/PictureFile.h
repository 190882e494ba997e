#pragma once

#include "core/base/Result.h"
#include "core/images/PixelScale.h"

#include <QImage>
#include <QString>

// Pictures opened to mark up: a file the user names, or the clipboard's picture, read with bounds
// so that no file can hang the reader or take all of the memory. Every refusal is one sentence
// naming the file.
namespace PictureFile {

// No side longer than this, the same limit as a scrolled capture's length.
inline constexpr int largestSide = 30'000;
inline constexpr qint64 largestFile = qint64(512) << 20;
// What a decoded picture may take in memory, in megabytes.
inline constexpr int largestDecodedMb = 2048;

// The picture in the file, turned as its EXIF orientation says. A folder, a pipe, a device, a
// file too large or no picture at all (truncated, or of a kind Qt cannot read) is refused
// without waiting for anyone.
Result<QImage> read(const QString& path);
// The same limits for a picture that is already decoded (the clipboard's), named `what`.
Status fits(const QImage& image, const QString& what);

// The canvas the editor of a picture works on: the fit's canvas in a dark grey, with the picture
// at its offset (on white, where it is see-through). Nothing without the memory for it.
std::optional<QImage> canvas(const QImage& picture, const PixelScale::PictureFit& fit);

}  // namespace PictureFile

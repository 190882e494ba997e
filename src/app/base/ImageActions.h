#pragma once

#include "core/base/Result.h"

#include <QDateTime>
#include <QImage>
#include <QString>

class QPrinter;

// Where a finished picture can go from the editor. `scale` is the picture's pixels per point, so
// receivers get its on-screen size.
namespace ImageActions {

// The clipboard gets the picture's PNG as image/png, and the picture (at its size in points, for
// programs that ask for another format) decoded from it when asked. A picture handed over
// (moved in) is used up by the encoding. Fails, and the clipboard is as it was, when the picture
// cannot be encoded (no memory for it).
Status copy(QImage image, qreal scale);
// Copies the picture and says so ("Copied to clipboard"), or says why not.
void copyAndSay(const QImage& image, qreal scale);
// Puts a picture that could not go where it was meant to on the clipboard, as copy does or, when
// that fails, through Qt's own encoder; the sentence that ends the message saying what failed
// (" The screenshot was copied instead." or " The screenshot could not be copied either.").
QString copyInstead(const QImage& image, qreal scale);

// Asks where to save with the save dialog, then writes PNG, or JPEG for a .jpg/.jpeg name. When
// writing fails, says why and puts the picture on the clipboard instead.
void save(const QImage& image, qreal scale);
// Saves as Settings say: into the folder at once, or through the save dialog (`save`).
void saveAsSettingsSay(const QImage& image, qreal scale);
// Saves into the folder for saving without asking, under the first free name its pattern gives,
// and says "Saved to" where. A pattern that names no file or a folder that takes nothing: the
// picture goes on the clipboard instead, with the reason.
void saveToFolder(const QImage& image, qreal scale,
                  const QString& said = QStringLiteral("Saved to "));
// That folder: the setting, else the Pictures folder, else home.
QString folderForSaving();
// What `save` does with the chosen path: writes it and says "Saved to" where (a click on that
// shows the file in the file manager).
void saveTo(const QImage& image, qreal scale, const QString& path,
            const QString& said = QStringLiteral("Saved to "));
// The path with the home folder written as "~".
QString homeShortened(const QString& path);

// Shows the print dialog, then prints the picture fitted and centred on one page.
void print(const QImage& image, qreal scale);

// The proposed file name at a moment: "Kelvane 2025-01-31 at 14.03.22.png".
QString proposedName(const QDateTime& now);

// Where the save dialog starts: the Pictures folder, or the home folder when there is none.
QString saveFolder();

// Writes the picture to a file, whole or not at all, recording its density (72 × scale pixels
// per inch). The failure says why, in words that follow "couldn't save:".
Status writeFile(const QImage& image, qreal scale, const QString& path);
// The same for a shot asked for on the command line: its path, or "cannot write PATH: why".
Result<QString> writeShot(const QImage& image, const QString& path);

// Prints onto a printer that is already set up: orientation follows the picture's shape, the
// picture is fitted to the page and centred.
Status printTo(QPrinter& printer, const QImage& image, qreal scale);

}  // namespace ImageActions

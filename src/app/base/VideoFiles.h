#pragma once

#include <QDateTime>
#include <QString>

// Where Kelvane's videos go and how they are named and shared: AI videos and screen recordings.
namespace VideoFiles {

// The user's Videos folder, in "Kelvane".
QString folder();
// A new file in `folder` named after the moment, " 2", " 3" … when taken; created empty so
// that no other run takes it. Empty when none can be made.
QString reserve(const QString& folder, const QDateTime& now, const QString& extension);
// Puts a file on the clipboard as a file, for pasting into a file manager or a chat.
void copy(const QString& path);

}  // namespace VideoFiles

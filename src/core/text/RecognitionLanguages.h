#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The languages text is recognised in, by Tesseract's names for them ("eng", "deu", "chi_sim"):
// which are installed, which the user chose, and what to call them. English is always there (the
// program needs its data) and is what a choice that names nothing installed falls back to.
namespace RecognitionLanguages {

inline const QString english = QStringLiteral("eng");

// Tesseract's name for a locale's language; empty when it has none.
QString codeFor(const QLocale& locale);
// The languages whose data (NAME.traineddata) lies in `folders`, sorted, without Tesseract's
// own helpers (orientation and script detection, equations).
QStringList inFolders(const QStringList& folders);
// What to read with: the stored choice as far as it is installed, in its order; without one (or
// with nothing of it installed), the locale's language when installed, then English.
QStringList chosen(const QStringList& stored, const QStringList& installed, const QLocale& locale);
// What Settings lists: every installed language, the locale's first, then English, then the
// others by name.
QStringList offered(const QStringList& installed, const QLocale& locale);
// The language's name in English ("German"); the code itself when unknown.
QString name(const QString& code);

}  // namespace RecognitionLanguages

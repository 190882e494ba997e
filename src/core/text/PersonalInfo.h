#pragma once

#include "core/text/TextFinder.h"

#include <QList>
#include <QString>
#include <QStringList>

// Personal information in a line of text: e-mail addresses, phone numbers, identity numbers in
// the 3-2-4 pattern, card-like numbers that pass the Luhn check, and the user's own keywords.
namespace PersonalInfo {

// The ranges found, by kind in that order (e-mail, phone, identity number, card, keywords);
// neither sorted nor freed of overlaps.
QList<TextRange> ranges(const QString& text, const QStringList& keywords);

// Whether digits (most significant first) pass the Luhn check.
bool luhn(const QList<int>& digits);

}  // namespace PersonalInfo

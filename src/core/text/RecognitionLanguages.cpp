/*
 * Translates between locales, Tesseract's data names and readable names, and works out which
 * languages to read with or to list. The codes found on disk are what the stored choice and the
 * locale's language are checked against. One table of exceptions serves both directions of
 * translation and is searched from the top, so the order of its rows matters.
 */
#include "core/text/RecognitionLanguages.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace RecognitionLanguages {

namespace {

// Names Tesseract gives its data that are not the ISO 639-2 code of the language.
struct Special {
    QLocale::Language language;
    QLocale::Script script;
    const char16_t* code;
};
// The Chinese row for any script must follow the two with a script, or it would catch Traditional
// Han first. It also keeps name() on the first row for "chi_sim", which adds the script to the
// language.
constexpr Special specials[] = {
    {QLocale::Chinese, QLocale::SimplifiedHanScript, u"chi_sim"},
    {QLocale::Chinese, QLocale::TraditionalHanScript, u"chi_tra"},
    {QLocale::Chinese, QLocale::AnyScript, u"chi_sim"},
    {QLocale::Azerbaijani, QLocale::CyrillicScript, u"aze_cyrl"},
    {QLocale::Serbian, QLocale::LatinScript, u"srp_latn"},
    {QLocale::Uzbek, QLocale::CyrillicScript, u"uzb_cyrl"},
};

bool helper(const QString& code) {
    return code == u"osd" || code == u"equ";
}

}  // namespace

QString codeFor(const QLocale& locale) {
    for (const Special& special : specials)
        if (locale.language() == special.language &&
            (special.script == QLocale::AnyScript || locale.script() == special.script))
            return QString::fromUtf16(special.code);
    if (locale.language() == QLocale::C) return english;
    // The terminological codes are the ones Tesseract uses, such as "deu" rather than "ger".
    // Serbian in Cyrillic gets here as well, since the table lists only its Latin form.
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T);
}

QStringList inFolders(const QStringList& folders) {
    // Lets "deu", "chi_sim" and "aze_cyrl" through, but not names with a further part such as
    // "chi_sim_vert".
    static const QRegularExpression plain(QStringLiteral("^[a-z]{3}(_[a-z]{3,4})?$"));
    QStringList out;
    for (const QString& folder : folders) {
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.traineddata")}, QDir::Files | QDir::Readable);
        for (const QString& file : files) {
            const QString code = file.chopped(int(qstrlen(".traineddata")));
            if (plain.match(code).hasMatch() && !helper(code) && !out.contains(code)) out << code;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

QStringList chosen(const QStringList& stored, const QStringList& installed, const QLocale& locale) {
    QStringList out;
    for (const QString& code : stored)
        if (installed.contains(code) && !out.contains(code)) out << code;
    if (!out.isEmpty()) return out;
    const QString own = codeFor(locale);
    // English is skipped here because it is appended below in any case, so the result is never
    // empty and does not name it twice.
    if (!own.isEmpty() && own != english && installed.contains(own)) out << own;
    out << english;
    return out;
}

QStringList offered(const QStringList& installed, const QLocale& locale) {
    QStringList out;
    const QString own = codeFor(locale);
    if (installed.contains(own)) out << own;
    if (!out.contains(english)) out << english;
    QStringList rest;
    for (const QString& code : installed)
        if (!out.contains(code)) rest << code;
    // Languages with equal names are ordered by code, which keeps the list the same from call to
    // call.
    std::sort(rest.begin(), rest.end(), [](const QString& a, const QString& b) {
        const int order = QString::compare(name(a), name(b), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return out + rest;
}

QString name(const QString& code) {
    // Looked up first, because codes with a script suffix are not ISO codes and the lookup below
    // would not know them.
    for (const Special& special : specials)
        if (code == QString::fromUtf16(special.code)) {
            const QString language = QLocale::languageToString(special.language);
            return special.script == QLocale::AnyScript
                       ? language
                       : QStringLiteral("%1 (%2)").arg(language,
                                                       QLocale::scriptToString(special.script));
        }
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part2);
    if (language == QLocale::AnyLanguage || language == QLocale::C) return code;
    return QLocale::languageToString(language);
}

}  // namespace RecognitionLanguages

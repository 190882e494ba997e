/*
 * Checks the path from language data files on disk to the list a user sees: folders are scanned
 * for installed codes, a locale is mapped to a code, and both decide the languages used and the
 * order offered. The installed list found first feeds the later checks.
 */
#include "core/text/RecognitionLanguages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace RL = RecognitionLanguages;

TEST(RecognitionLanguages, InstalledChosenAndOfferedInTheUsersOrder) {
    QTemporaryDir one, two;
    // "osd", "Bad" and "en-GB" get files too, yet must not be listed as languages.
    for (const QString name : {"eng", "deu", "osd", "chi_sim", "Bad", "en-GB", "fra"}) {
        QFile file((name == u"fra" ? two : one).filePath(name + ".traineddata"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The missing folder adds nothing and does not spoil the others' results.
    const QStringList installed = RL::inFolders({one.path(), two.path(), "/no/such/folder"});
    EXPECT_EQ(installed, (QStringList{"chi_sim", "deu", "eng", "fra"}));

    const QLocale german(QLocale::German, QLocale::Germany), welsh(QLocale::Welsh);
    EXPECT_EQ(RL::codeFor(german), "deu");
    EXPECT_EQ(
        RL::codeFor(QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)),
        "chi_tra");
    EXPECT_EQ(RL::codeFor(QLocale::c()), "eng");
    // Without a choice: the user's language when installed, and English.
    EXPECT_EQ(RL::chosen({}, installed, german), (QStringList{"deu", "eng"}));
    EXPECT_EQ(RL::chosen({}, installed, welsh), (QStringList{"eng"}));
    // A choice keeps its order, loses what is not installed, and is never empty.
    EXPECT_EQ(RL::chosen({"fra", "kor", "deu", "fra"}, installed, german),
              (QStringList{"fra", "deu"}));
    // Nothing of this choice is installed, so the default for the locale applies, here English
    // alone.
    EXPECT_EQ(RL::chosen({"kor"}, installed, welsh), (QStringList{"eng"}));

    // The user's language and English lead, then the rest follow.
    EXPECT_EQ(RL::offered(installed, german), (QStringList{"deu", "eng", "chi_sim", "fra"}));
    EXPECT_EQ(RL::offered({"eng"}, welsh), (QStringList{"eng"}));
    EXPECT_EQ(RL::name("deu"), "German");
    EXPECT_EQ(RL::name("chi_sim"), "Chinese (Simplified Han)");
    // An unknown code serves as its own name.
    EXPECT_EQ(RL::name("xyz"), "xyz");
}

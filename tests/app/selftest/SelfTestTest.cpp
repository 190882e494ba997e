#include "app/base/Settings.h"
#include "app/editor/OverlayView.h"
#include "app/selftest/SelfTest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList matching(const QStringList& lines, const QString& part) {
    return lines.filter(part);
}

}  // namespace

// A name too long for any button is cut short on screen, keeps the bars on the screen, and is
// named by the looks that show names; the glass look shows none and has no such check.
TEST(SelfTest, ALabelTooLongForItsButtonFailsTheLooksWithNames) {
    const QString tooLong = QStringLiteral("A name far too long for any button of a bar");
    QTemporaryDir folder;
    Settings::set(Settings::BrightMode, true);
    Settings::set(Settings::ButtonNames, false);
    {
        SelfTest test(folder.path(), {});
        test.beforeLayout = [&](OverlayView& view) { view.actions().groups[0][0].label = tooLong; };
        ASSERT_TRUE(test.toolbarLooks());
        const QStringList lines = test.lines();
        EXPECT_FALSE(test.passed());
        const QString failure =
            QStringLiteral(": every name fits its button [\"%1\"]").arg(tooLong);
        EXPECT_EQ(matching(lines, QStringLiteral("FAIL")),
                  QStringList({QStringLiteral("FAIL  names") + failure,
                               QStringLiteral("FAIL  bright") + failure}));
        EXPECT_TRUE(matching(lines, QStringLiteral("glass: every name")).isEmpty());
        EXPECT_EQ(matching(lines, QStringLiteral("PASS")).size(), 12)
            << lines.join('\n').toStdString();
        EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("linux-2-names.png"))));
    }
    // The looks' settings are back as they were.
    EXPECT_TRUE(Settings::boolean(Settings::BrightMode));
    EXPECT_FALSE(Settings::boolean(Settings::ButtonNames));
    Settings::set(Settings::BrightMode, false);
}

TEST(SelfTest, TheLooksPassAsTheyAre) {
    QTemporaryDir folder;
    SelfTest test(folder.path(), {});
    ASSERT_TRUE(test.toolbarLooks());
    EXPECT_TRUE(test.passed()) << test.lines().join('\n').toStdString();
    EXPECT_EQ(test.lines().size(), 14);
    EXPECT_TRUE(test.lines().contains(
        QStringLiteral("PASS  glass: the result is full resolution (1280×840)")));
}

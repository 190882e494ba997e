#include "app/base/SubmenuPlacement.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A tray menu in the screen's bottom-right corner, its submenu on its left, and that one's
// submenu where Qt puts it by default (on the right of its parent, over the tray menu).
TEST(SubmenuPlacement, AThirdLevelOpensAwayFromTheMenusItComesFrom) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMenu tray;
    tray.addAction(QStringLiteral("Capture Area"));
    QMenu* list = tray.addMenu(QStringLiteral("Recent Uploads"));
    list->addAction(QStringLiteral("an upload"));
    QMenu* one = list->addMenu(QStringLiteral("Today 14:05 · deletes in 23 h"));
    for (const char* name : {"Copy Link", "Open", "Delete Now"}) one->addAction(name);
    QMenu* plain = list->addMenu(QStringLiteral("not kept clear"));
    plain->addAction(QStringLiteral("Open"));
    SubmenuPlacement::keepClear(one);

    const QSize traySize = tray.sizeHint();
    tray.popup(screen.bottomRight() - QPoint(traySize.width(), traySize.height()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
    list->popup(tray.geometry().topLeft() - QPoint(list->sizeHint().width(), 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    const QPoint byDefault = list->geometry().topRight();
    one->popup(byDefault);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(one));
    EXPECT_FALSE(one->geometry().intersects(tray.geometry()));
    EXPECT_EQ(one->geometry().right(), list->geometry().left() - 1);
    EXPECT_EQ(one->y(), byDefault.y());
    one->hide();

    // Without it, or with nothing in the way, a submenu stays where it was put.
    plain->popup(byDefault);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plain));
    EXPECT_EQ(plain->pos(), byDefault);
    plain->hide();
    tray.hide();
    list->hide();
    one->popup(screen.topLeft() + QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(one));
    EXPECT_EQ(one->pos(), screen.topLeft() + QPoint(10, 10));
}

}  // namespace

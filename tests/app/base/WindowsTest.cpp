/*
 * Checks that windows are shared by id, keep the focus their content asked for, and close on the
 * right keys. Windows::show() calls the given function to build the body. A closed window is
 * deleted later, through a posted event, so the tests send those events by hand before they look
 * at what is left.
 */
#include "app/base/Windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(Windows, AnIdShowsOneWindowUntilItCloses) {
    int made = 0;
    // Counts how often a body is built, which tells a reused window from a new one that looks the
    // same.
    const Windows::Content content = [&] {
        ++made;
        return std::make_unique<QLabel>(QStringLiteral("body"));
    };
    QWidget* first = Windows::show("Kelvane Settings", QSize(560, 680), true, "settings", content);
    QWidget* again = Windows::show("Kelvane Settings", QSize(560, 680), true, "settings", content);
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->windowTitle(), "Kelvane Settings");
    EXPECT_EQ(first->size(), QSize(560, 680));
    EXPECT_EQ(Windows::open().size(), 1);

    QWidget* other = Windows::show("Share", QSize(420, 300), false, std::nullopt, content);
    QWidget* another = Windows::show("Share", QSize(420, 300), false, std::nullopt, content);
    EXPECT_NE(other, another);  // no id: a window each time
    EXPECT_EQ(Windows::open().size(), 3);

    // The pointer turns null when the window is deleted, where the plain one would be left
    // dangling.
    QPointer<QWidget> closed(first);
    first->close();
    other->close();
    another->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(Windows::open().isEmpty());
    QWidget* fresh = Windows::show("Kelvane Settings", QSize(560, 680), true, "settings", content);
    // One for the first settings window, two for the windows without an id, and one now: closing
    // the window freed its id.
    EXPECT_EQ(made, 4);
    fresh->close();
}

// Typing goes where the content put the focus (the question field of Ask AI, the prompt of an AI
// run), not to the first button.
TEST(Windows, TheFieldTheContentFocusedTakesTheTyping) {
    QLineEdit* field = nullptr;
    QWidget* window = Windows::show("Ask AI", QSize(400, 300), true, std::nullopt, [&] {
        auto body = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(body.get());
        layout->addWidget(new QPushButton(QStringLiteral("A suggestion")));
        layout->addWidget(field = new QLineEdit);
        // The body has no window yet at this point, so show() must keep this choice when it puts
        // the body into one.
        field->setFocus();
        return body;
    });
    // Until the window is active, no widget has the focus and focusWidget() would be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "why?");
    EXPECT_EQ(field->text(), "why?");
    window->close();
}

// Every window closes with Ctrl+W, and with Escape unless text is being typed in it or a part of
// it takes Escape for itself.
TEST(Windows, EscapeAndCtrlWClose) {
    struct Case {
        const char* what;
        QString typed;
        bool escapeTaken;
        QKeySequence keys;
        bool closes;
    };
    const Case cases[] = {
        {"Escape", "", false, QKeySequence(Qt::Key_Escape), true},
        {"Escape while typing", "half a question", false, QKeySequence(Qt::Key_Escape), false},
        {"Escape that a part takes", "", true, QKeySequence(Qt::Key_Escape), false},
        {"Ctrl+W while typing", "half a question", false, QKeySequence(Qt::CTRL | Qt::Key_W), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* field = nullptr;
        QPointer<QWidget> window = Windows::show("Share", QSize(400, 300), true, std::nullopt, [&] {
            auto body = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(body.get());
            layout->addWidget(field = new QLineEdit(c.typed));
            // The shortcut does nothing when pressed. That it exists is enough to keep Escape from
            // closing the window.
            if (c.escapeTaken) new QShortcut(QKeySequence(Qt::Key_Escape), body.get());
            field->setFocus();
            return body;
        });
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keySequence(field, c.keys);  // where the focus is: Escape goes up from there
        // Deletes the window if the keys closed it, so a null pointer below means closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.isNull(), c.closes);
        // A window that rightly stayed open is closed here, so that it can't hold the focus in the
        // next case.
        if (window) window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/*
 * Checks which window Windows::show() returns and where the keyboard goes in it. A window with an
 * id is shown again while it is open, and one without an id is made anew each time. The content is
 * built by a callback, so counting its calls tells the two apart. Closed windows are deleted
 * later, so the test delivers those deletions itself.
 */
#include "shell/Windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(Windows, AnIdShowsOneWindowUntilItCloses) {
    int made = 0;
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

    // A QPointer turns null when its widget is destroyed, which a plain pointer could not show.
    QPointer<QWidget> closed(first);
    first->close();
    other->close();
    another->close();
    // No event loop runs here, so the deletions that closing put off have to be delivered by hand
    // before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(Windows::open().isEmpty());
    QWidget* fresh = Windows::show("Kelvane Settings", QSize(560, 680), true, "settings", content);
    // One for the first settings window, two for the share windows and one for this fresh one. The
    // repeated call at the start built nothing.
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
        // The focus is asked for before the body is in a shown window, and the button comes first
        // in the layout, so the request has to survive the showing.
        field->setFocus();
        return body;
    });
    // QApplication::focusWidget() needs an active window, so the check waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "why?");
    EXPECT_EQ(field->text(), "why?");
    window->close();
}

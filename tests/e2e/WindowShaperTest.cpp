#include "Kelvane.h"
#include "platform/x11/X11WindowShaper.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Whether the test's own connection hears of a change to the damage's window within the wait.
bool damageReported(xcb_connection_t* c, uint32_t damage) {
    const uint8_t notify = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    return waitFor([&] {
        bool seen = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == notify + XCB_DAMAGE_NOTIFY &&
                reinterpret_cast<xcb_damage_notify_event_t*>(event)->damage == damage)
                seen = true;
            std::free(event);
        }
        return seen;
    });
}

}  // namespace

// A window that has drawn nothing shows the screen beneath it; the shade darkens exactly that,
// in the window alone, and tells damage listeners (compositing managers) so.
TEST(WindowShaper, ShadeDarkensWhatTheWindowShowsAndReportsIt) {
    XServer x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(
        x.run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#336699")}));
    OnDisplay display(x);
    QGuiApplication app(display.argc, display.argv);
    QWindow window;
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    // Away from the screen's origin: the report must hold wherever the window stands.
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isExposed(); }));

    xcb_connection_t* c = x.connection();
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const uint32_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, xcb_window_t(window.winId()), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    // A new damage object starts out holding the whole window and reports that at once; empty
    // it, and have the server done with that, so that only the shade can report. The shade
    // comes over another connection, so its report is also what orders the grab after it.
    xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);

    X11WindowShaper shaper;
    ASSERT_TRUE(shaper.shade(window, 0.45));
    EXPECT_TRUE(damageReported(c, damage));
    const QImage screen = x.grab();
    // 0x33, 0x66, 0x99 times 0.55.
    EXPECT_TRUE(near(screen.pixel(250, 200), qRgb(0x1c, 0x38, 0x54), 2))
        << std::hex << screen.pixel(250, 200);
    EXPECT_TRUE(near(screen.pixel(101, 101), qRgb(0x1c, 0x38, 0x54), 2));
    EXPECT_EQ(screen.pixel(99, 99) & 0xffffff, 0x336699u);
    EXPECT_EQ(screen.pixel(400, 300) & 0xffffff, 0x336699u);
}

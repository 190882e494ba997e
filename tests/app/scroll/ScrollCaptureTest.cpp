// The scrolling-capture controller over a page behind a wheel of the test's own (the real wheel
// and screen are the end-to-end tests'), and the pill.
#include "app/scroll/ScrollCapture.h"
#include "app/scroll/ScrollPill.h"

#include "LongPage.h"
#include "Wait.h"
#include "app/base/Hud.h"
#include "platform/WindowShaper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A page behind a wheel: each notch moves it `perNotch` rows, as far as it goes; frames are
// what the viewport shows.
struct FakePage : ScrollInput, ScreenGrabber {
    QImage source;
    int viewport = 300, perNotch = 60, offset = 0;
    bool refuseHold = false, held = false;
    std::function<void()> pressed;

    std::optional<QString> unavailable() const override { return std::nullopt; }
    Status hold(QScreen*, std::function<void()> onPress) override {
        if (refuseHold) return Failure{QStringLiteral("Another program is holding the mouse.")};
        held = true;
        pressed = std::move(onPress);
        return succeeded();
    }
    void moveTo(QPoint) override {}
    void wheel(int notches) override {
        offset = std::clamp(offset + notches * perNotch, 0, source.height() - viewport);
    }
    void release() override { held = false; }
    Result<QImage> grab(QScreen*) override {
        return source.copy(0, offset, source.width(), viewport);
    }
    Result<QImage> grab(QScreen* screen, const QRect&) override { return grab(screen); }
    QString accessAdvice() const override { return {}; }
};

// A desktop that shows the screen with the hold (a screen cast whose first frames come late)
// and keeps the user's presses to itself.
struct FakeCast : FakePage {
    struct Frames : ScreenGrabber {
        explicit Frames(FakeCast& page) : page(page) {}
        Result<QImage> grab(QScreen* screen) override {
            if (late > 0 && late--) return Failure{QStringLiteral("nothing yet")};
            return page.FakePage::grab(screen);
        }
        Result<QImage> grab(QScreen* screen, const QRect&) override { return grab(screen); }
        QString accessAdvice() const override { return QStringLiteral("Look at the cast."); }
        FakeCast& page;
        int late = 5;
    } cast{*this};

    bool holdsPresses() const override { return false; }
    ScreenGrabber* frames() override { return &cast; }
    Result<QImage> grab(QScreen*) override {
        return Failure{QStringLiteral("the screen is read through the cast")};
    }
};

template <class Page = FakePage>
struct Capture {
    Page fake;
    ScrollCapture capture{fake, fake, Handoff{}};
    std::optional<std::pair<QImage, QString>> result;

    Capture() {
        capture.openResult = false;
        QObject::connect(&capture, &ScrollCapture::finished,
                         [this](const QImage& page, const QString& note) {
                             result = {page, note};
                         });
    }
    void run(int timeout = 30000) {
        capture.start(QGuiApplication::primaryScreen(),
                      QRect(0, 0, fake.source.width(), fake.viewport), QRectF(100, 100, 200, 150));
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, timeout));
    }
};

}  // namespace

TEST(ScrollCapture, StitchesTheWholePageAndLetsGoOfTheInput) {
    Capture<> t;
    t.fake.source = longPage(220, 2400);
    t.run();
    ASSERT_TRUE(t.result);
    EXPECT_EQ(t.result->second, "");  // the end of the page
    EXPECT_TRUE(t.result->first.convertToFormat(QImage::Format_RGB32) == t.fake.source);
    EXPECT_FALSE(t.fake.held);
    EXPECT_FALSE(t.capture.running());
}

TEST(ScrollCapture, APageThatDoesNotScrollSaysSo) {
    Capture<> t;
    t.fake.source = longPage(220, 300);
    t.run();
    ASSERT_TRUE(t.result);
    EXPECT_EQ(t.result->second, "This area didn't scroll");
    EXPECT_EQ(t.result->first.height(), 300);
}

TEST(ScrollCapture, APressStopsIt) {
    Capture<> t;
    t.fake.source = longPage(220, 20000);
    t.capture.start(QGuiApplication::primaryScreen(), QRect(0, 0, 220, 300), QRectF());
    ASSERT_TRUE(waitFor([&] { return t.fake.offset > 600; }));
    t.fake.pressed();
    ASSERT_TRUE(waitFor([&] { return t.result.has_value(); }));
    EXPECT_EQ(t.result->second, "Stopped");
    EXPECT_LT(t.result->first.height(), 20000);
    EXPECT_FALSE(t.fake.held);
}

TEST(ScrollCapture, StopsAtTheHeightLimit) {
    QLocale::setDefault(QLocale(QLocale::English));
    Capture<> t;
    t.fake.source = longPage(48, 31000);
    t.fake.viewport = 1500;
    t.fake.perNotch = 300;
    t.run(60000);
    ASSERT_TRUE(t.result);
    EXPECT_EQ(t.result->second, "Stopped at the 30,000 px limit");
    EXPECT_EQ(t.result->first.height(), 30000);
    QLocale::setDefault(QLocale::c());
}

TEST(ScrollCapture, InputThatCannotBeHeldStartsNothing) {
    Capture<> t;
    t.fake.source = longPage(220, 2000);
    t.fake.refuseHold = true;
    t.capture.start(QGuiApplication::primaryScreen(), QRect(0, 0, 220, 300), QRectF());
    EXPECT_FALSE(t.capture.running());
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Another program is holding the mouse.");
    EXPECT_EQ(t.fake.offset, 0);
}

TEST(ScrollPill, SitsAboveTheAreaOrBelowItInsideTheScreen) {
    const QRectF visible(0, 30, 1440, 870);  // a panel at the top
    struct Case {
        QRectF area;
        QPointF at;
    };
    const Case cases[] = {
        {{400, 300, 600, 400}, {510, 256}},   // above: 10 points over its top
        {{400, 40, 600, 400}, {510, 450}},    // touching the top: below, 10 points under it
        {{400, 40, 600, 850}, {510, 858}},    // and never lower than 8 points from the bottom
        {{-100, 300, 150, 100}, {8, 256}},    // never out to the left
        {{1400, 300, 40, 100}, {1052, 256}},  // nor to the right
    };
    for (const Case& c : cases) EXPECT_EQ(ScrollPill::place(c.area, visible), c.at) << c.area.x();
    QLocale::setDefault(QLocale(QLocale::English));
    ScrollPill pill(QRectF(400, 300, 600, 400), QGuiApplication::primaryScreen());
    EXPECT_EQ(pill.text(), "Scrolling…  Esc or click to stop");
    pill.setHeight(12345);
    EXPECT_EQ(pill.text(), "Scrolling…  12,345 px  ·  Esc or click to stop");
    QLocale::setDefault(QLocale::c());
}

// A terminal sits at the end of its output: the first turn moves nothing, so the capture goes
// to the top first and then captures the whole page downward.
TEST(ScrollCapture, APageAtItsEndIsCapturedFromItsTop) {
    for (const int perNotch : {60, 20}) {  // more than a frame a turn, and less
        SCOPED_TRACE(perNotch);
        Capture<> t;
        t.fake.source = longPage(220, 2400);
        t.fake.perNotch = perNotch;
        t.fake.offset = 2400 - t.fake.viewport;
        QString said;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* pill = qobject_cast<ScrollPill*>(w); pill && pill->isVisible())
                    if (pill->text().startsWith(u"Going")) said = pill->text();
        });
        watch.start(20);
        t.run(60000);
        ASSERT_TRUE(t.result);
        EXPECT_EQ(said, "Going to the top…  ·  Esc or click to stop");
        EXPECT_EQ(t.result->second, "");
        EXPECT_TRUE(t.result->first.convertToFormat(QImage::Format_RGB32) == t.fake.source);
    }
}

TEST(ScrollCapture, FramesThatComeWithTheHoldAreWaitedFor) {
    Capture<FakeCast> t;
    t.fake.source = longPage(220, 2400);
    t.run();
    ASSERT_TRUE(t.result);
    EXPECT_EQ(t.result->second, "");
    EXPECT_TRUE(t.result->first.convertToFormat(QImage::Format_RGB32) == t.fake.source);
    EXPECT_EQ(t.fake.cast.late, 0);
}

TEST(ScrollCapture, FramesThatNeverComeEndItWithAdvice) {
    Capture<FakeCast> t;
    t.fake.source = longPage(220, 2400);
    t.fake.cast.late = 1'000'000;
    t.capture.start(QGuiApplication::primaryScreen(), QRect(0, 0, 220, 300), QRectF());
    ASSERT_TRUE(waitFor([&] { return !t.capture.running(); }, 10000));
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Couldn't capture this screen. Look at the cast.");
    EXPECT_FALSE(t.fake.held);
    EXPECT_FALSE(t.result);
}

// Where no program may take the user's presses, a click on the pill, or Escape while it has the
// keyboard, stops the capture.
TEST(ScrollCapture, WherePressesCannotBeHeldThePillStopsIt) {
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "click" : "Escape");
        Capture<FakeCast> t;
        t.fake.source = longPage(220, 20000);
        t.capture.start(QGuiApplication::primaryScreen(), QRect(0, 0, 220, 300),
                        QRectF(0, 400, 220, 150));
        ASSERT_TRUE(waitFor([&] { return t.fake.offset > 600; }));
        ScrollPill* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* pill = qobject_cast<ScrollPill*>(w); pill && pill->isVisible()) shown = pill;
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->text().endsWith(u"Click here to stop")) << shown->text().toStdString();
        if (click)
            QTest::mouseClick(shown, Qt::LeftButton);
        else
            QTest::keyClick(shown, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return t.result.has_value(); }));
        EXPECT_EQ(t.result->second, "Stopped");
        EXPECT_LT(t.result->first.height(), 20000);
    }
}

// A maximized window's place on the screen is unknown: the pill keeps clear of the area however
// far panels push the window.
TEST(ScrollPill, OnAMaximizedWindowItKeepsClearOfTheAreaWherePanelsPushIt) {
    const QSize screen(1280, 720);
    struct Case {
        QRectF area;
        QSize canvas;
        QPoint at;
    };
    const Case cases[] = {
        {{100, 80, 586, 500}, {1280, 688}, {203, 4}},    // above, clear of a 32-point panel
        {{100, 80, 586, 500}, {1280, 720}, {203, 36}},   // no panel: right above
        {{100, 60, 586, 400}, {1280, 688}, {203, 470}},  // no room above: below
        {{0, 0, 1280, 720}, {1280, 688}, {450, 646}},    // the whole screen: at the bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPill::placeOnCanvas(c.area, c.canvas, screen), c.at) << c.area.y();
}

// Without a compositor the pill's window takes its round outline, as messages do; with one it is
// see-through around the ends.
TEST(ScrollPill, ItsEndsAreRoundWithOrWithoutACompositor) {
    struct Shaper : WindowShaper {
        bool composited = false;
        QRegion shaped;
        bool translucent() override { return composited; }
        bool shape(QWindow&, const QRegion& devicePixels) override {
            shaped = devicePixels;
            return true;
        }
        bool shade(QWindow&, double) override { return false; }
        bool onEveryWorkspace(QWindow&) override { return false; }
    } shaper;
    HUD::setWindowShaper(&shaper);
    const auto forget = qScopeGuard([] { HUD::setWindowShaper(nullptr); });
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited);
        shaper.composited = composited;
        shaper.shaped = QRegion();
        ScrollPill pill(QRectF(400, 300, 600, 400), QGuiApplication::primaryScreen());
        EXPECT_EQ(pill.testAttribute(Qt::WA_TranslucentBackground), composited);
        const qreal ratio = pill.devicePixelRatioF();
        const QPoint corner(0, 0), middle(int(ScrollPill::width * ratio / 2), 1);
        if (composited) {
            EXPECT_TRUE(shaper.shaped.isEmpty());
        } else {
            EXPECT_FALSE(shaper.shaped.contains(corner));
            EXPECT_TRUE(shaper.shaped.contains(middle));
        }
    }
}

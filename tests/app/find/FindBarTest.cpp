/*
 * Runs the find bar and the copy-text command against a drawn screen of five text lines, sending
 * real key and mouse events and reading back the status text, hits and clipboard. A Finder ties a
 * capture session, an overlay view and the text recognition together, and each test builds its
 * own. Reading text is asynchronous, so a test opens the bar, waits until scanning ends and only
 * then types a query. Most tests read with Tesseract; one swaps in a recognizer whose answers the
 * test releases one at a time, to control when a late answer arrives. The clipboard and the HUD
 * are shared by the whole process, so tests that wait on them first set a known state or check the
 * exact message.
 */
#include "Wait.h"
#include "app/base/Hud.h"
#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"
#include "app/find/FindBar.h"
#include "app/vision/VisionTools.h"
#include "core/text/RelatedWords.h"
#include "editor/EditorEvents.h"
#include "platform/tesseract/TesseractRecognizer.h"

#include "TextPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// A screen at scale 2 holding "year" three times and three kinds of fish.
QImage screenOfText() {
    // The expected counts in the tests come from these words: "year" is in the first three lines,
    // "the" in the first and third, and "fish" in none, though salmon, trout and tuna are there.
    // Changing a line changes those counts.
    const char* lines[] = {"Every year the report grows", "Last year was long", "The year ahead",
                           "Grilled salmon and smoked trout", "Seared tuna steak"};
    QList<PlacedText> texts;
    // The lines are 100 pixels apart, which is 50 points in the view at scale 2.
    for (int i = 0; i < 5; ++i)
        texts.append({QString::fromLatin1(lines[i]), {60.0, 100.0 + 100 * i}});
    return textPicture({1400, 600}, texts);
}

// The session's callback captures this, so a Finder has to stay where it was built. Closing the
// capture shows up as closed going from 0 to 1.
struct Finder {
    int closed = 0;
    CaptureSession session{[this] { ++closed; }};
    OverlayView view;
    std::unique_ptr<VisionTools> vision;

    // A test that needs to control the timing passes its own recognizer; it is moved into the
    // VisionTools, which live as long as the Finder.
    explicit Finder(
        std::unique_ptr<TextRecognizer> recognizer = std::make_unique<TesseractRecognizer>())
        : view(QSizeF(700, 300), screenOfText(), {}),
          vision(std::make_unique<VisionTools>(std::move(recognizer))) {
        attach(view, session);
        RelatedWords::setSharedFile(QStringLiteral(KELVANE_RELATED_WORDS));
    }

    // The cast is to a reference, so a panel of another type throws instead of giving null.
    FindBar& bar() { return dynamic_cast<FindBar&>(*view.findPanel()); }
    // Goes to the view, as when the editor has the focus; fieldKey sends to the bar's text field.
    // Which of the two a test uses decides who sees the key first.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view, key, modifiers);
    }
    void fieldKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&bar().field(), key, modifiers);
    }
    // Replaces the old query, then sends one key per character, so the bar sees "y", "ye", "yea"
    // and "year" in turn.
    void type(const QString& text) {
        bar().field().clear();
        QTest::keyClicks(&bar().field(), text);
    }
    // Ctrl+F over the whole screen, waiting for the text to be read.
    bool open() {
        key(Qt::Key_F, Qt::ControlModifier);
        // A bar that did not open fails at once; only an open one is waited for, with the event
        // loop running so the answer can be delivered.
        return bar().isOpen() && QTest::qWaitFor([&] { return !bar().search().scanning(); }, 20000);
    }
};

TEST(FindBar, FindAsYouTypeAndStepAround) {
    Finder f;
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.view.document().selection(), QRectF(0, 0, 700, 300));  // none: the whole screen
    EXPECT_FALSE(f.bar().search().failed());

    f.type("year");
    EXPECT_EQ(f.bar().status(), "1 of 3");
    const QList<QRectF> hits = f.bar().search().hits();
    // Stops the test here if the count is wrong, because the loop below indexes three hits.
    ASSERT_EQ(hits.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // In points: the centres are expected near 42, 92 and 142.
        EXPECT_NEAR(hits[i].center().y(), 42 + 50 * i, 6) << i;  // top to bottom
        EXPECT_LT(hits[i].width(), 40) << "the word, not its line";
    }
    EXPECT_FALSE(f.bar().search().related());

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* status;
    } steps[] = {{Qt::Key_Return, {}, "2 of 3"}, {Qt::Key_Return, {}, "3 of 3"},
                 {Qt::Key_Return, {}, "1 of 3"}, {Qt::Key_Return, Qt::ShiftModifier, "3 of 3"},
                 {Qt::Key_Down, {}, "1 of 3"},   {Qt::Key_Up, {}, "3 of 3"}};
    // The steps build on each other: each starts at the place the one before left, so their order
    // matters. They cross both ends, from 3 on to 1 and from 1 back to 3.
    for (const auto& step : steps) {
        f.fieldKey(step.key, step.modifiers);
        EXPECT_EQ(f.bar().status(), step.status);
    }

    f.type("LAST  year");  // a phrase, any case, spaces normalised
    EXPECT_EQ(f.bar().status(), "1 of 1");
    f.type("zebra crossing");
    EXPECT_EQ(f.bar().status(), "No matches");
    f.type("   ");
    // A query of spaces counts as no query, so the status is empty rather than "No matches".
    EXPECT_EQ(f.bar().status(), "");
    EXPECT_TRUE(f.bar().search().hits().isEmpty());

    // Escape closes the bar, a second Escape the capture.
    f.fieldKey(Qt::Key_Escape);
    EXPECT_FALSE(f.bar().isOpen());
    EXPECT_EQ(f.closed, 0);
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.closed, 1);
}

TEST(FindBar, ReopeningSearchesAgainAndANewQueryStartsAtTheFirstPlace) {
    Finder f;
    ASSERT_TRUE(f.open());
    f.type("year");
    f.fieldKey(Qt::Key_Return);
    // Leaves the bar at the third place, a position that the next query, with two places, does not
    // have.
    f.fieldKey(Qt::Key_Return);
    EXPECT_EQ(f.bar().status(), "3 of 3");
    f.type("the");
    EXPECT_EQ(f.bar().status(), "1 of 2") << "typing starts at the first place";
    // Moves off the first place, so that "1 of 2" after reopening shows a fresh search and not a
    // kept position.
    f.fieldKey(Qt::Key_Return);
    EXPECT_EQ(f.bar().status(), "2 of 2");

    f.fieldKey(Qt::Key_Escape);
    ASSERT_FALSE(f.bar().isOpen());
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.bar().field().text(), "the");
    EXPECT_EQ(f.bar().status(), "1 of 2") << "the text there is searched again, from the first";
    EXPECT_EQ(f.bar().search().hits().size(), 2);
}

TEST(FindBar, RelatedWordsOnlyWhenTheWordItselfIsMissing) {
    Finder f;
    ASSERT_TRUE(f.open());
    f.type("fish");
    // The table may still be on its way: the bar never waits for it, and searches again when it
    // has arrived.
    EXPECT_TRUE(waitFor([&] { return f.bar().status() == "1 of 3 related"; }))
        << f.bar().status().toStdString();
    EXPECT_TRUE(f.bar().search().related());
    // "salmon" is on the screen itself, so the search must leave the related words again.
    f.type("salmon");
    EXPECT_EQ(f.bar().status(), "1 of 1");
    EXPECT_FALSE(f.bar().search().related());
}

TEST(FindBar, PlacesOutsideTheSelectionDoNotCount) {
    Finder f;
    ASSERT_TRUE(f.open());
    f.type("year");
    ASSERT_EQ(f.bar().search().hits().size(), 3);
    // A smaller selection inside the area read: no new reading, two of the three remain.
    f.view.document().selectArea(QRectF(0, 0, 700, 110));
    // The new selection ends at 110 points, so the hits near 42 and 92 stay and the one near 142
    // drops out.
    f.bar().update();
    EXPECT_FALSE(f.bar().search().scanning());
    EXPECT_EQ(f.bar().status(), "1 of 2");
}

TEST(FindBar, HighlightAddsMarkersInOneUndoStep) {
    Finder f;
    ASSERT_TRUE(f.open());
    f.type("year");
    f.fieldKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(f.bar().isOpen());
    const auto& marks = f.view.document().annotations();
    ASSERT_EQ(marks.size(), 3);
    for (const Annotation& mark : marks) {
        EXPECT_TRUE(std::holds_alternative<Annotation::Marker>(mark.kind));
        EXPECT_EQ(mark.color, QColor::fromRgbF(1, 0.84, 0.04));
    }
    EXPECT_EQ(f.view.flashMessage(), "Highlighted 3 matches");
    // A single undo has to take away all three markers, not just the last.
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(f.view.document().annotations().isEmpty());
}

TEST(FindBar, EditingKeysActOnTheField) {
    Finder f;
    ASSERT_TRUE(f.open());
    f.type("year");
    // Copy and cut act on the field's selected text. Copying keeps the selection, so the cut below
    // still takes the whole word.
    f.fieldKey(Qt::Key_A, Qt::ControlModifier);
    f.fieldKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "year");
    EXPECT_EQ(f.closed, 0);  // not the editor's copy
    f.fieldKey(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.bar().field().text(), "");
    f.fieldKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.bar().field().text(), "year");
    f.fieldKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.bar().field().text(), "");
    EXPECT_TRUE(f.view.document().selection());  // not the editor's undo either
    // Other Ctrl shortcuts are the editor's: Ctrl+F closes the bar.
    f.fieldKey(Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(f.bar().isOpen());
}

TEST(FindBar, ClicksOnHitsAndTheFindButton) {
    Finder f;
    ASSERT_TRUE(f.open());
    f.type("year");
    // Hits are in the view's coordinates, so a centre can be clicked as it is.
    const QPointF third = f.bar().search().hits()[2].center();
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, third.toPoint());
    EXPECT_EQ(f.bar().status(), "3 of 3");
    EXPECT_TRUE(f.bar().isOpen());
    // The find button closes the bar and does not open it again.
    f.view.layoutBars();
    const QPoint button = f.view.buttonFrames(u"find").button.center().toPoint();
    // Press and release are sent apart because closing on the press must not be followed by
    // opening on the release.
    QTest::mousePress(&f.view, Qt::LeftButton, {}, button);
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, button);
    EXPECT_FALSE(f.bar().isOpen());
    // The find button opens it; the lines read are kept.
    QTest::mousePress(&f.view, Qt::LeftButton, {}, button);
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, button);
    EXPECT_TRUE(f.bar().isOpen());
    EXPECT_FALSE(f.bar().search().scanning());
}

// A recognizer that answers one call each time it is let go, with the word given for that call.
class GatedRecognizer : public TextRecognizer {
public:
    explicit GatedRecognizer(QStringList answers) : answers_(std::move(answers)) {}
    // Permits are counted, so one given before the recognizer is called is not lost.
    void letGoOne() {
        std::lock_guard lock(mutex_);
        ++allowed_;
        wake_.notify_all();
    }
    // Atomic because the test polls it without taking the mutex.
    std::atomic<int> answered = 0;

    Result<QList<TextObservation>> recognize(const QImage&) override {
        std::unique_lock lock(mutex_);
        // Waiting releases the mutex, which lets letGoOne in. There is no time limit, so each call
        // needs a permit of its own.
        wake_.wait(lock, [&] { return allowed_ > 0; });
        --allowed_;
        // Read before the increment, so the first call gets answer 0 and the second answer 1. Past
        // the end of the list the word is empty.
        const QString word = answers_.value(answered);
        ++answered;
        // The observation carries one box per character, five for "fresh"; their positions play no
        // part in the test.
        return QList<TextObservation>{{word, QRectF(0.1, 0.5, 0.3, 0.1),
                                       QList<QRectF>(word.size(), QRectF(0.1, 0.5, 0.05, 0.1))}};
    }

private:
    QStringList answers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int allowed_ = 0;
};

TEST(FindBar, AnAnswerForAnAreaLeftIsDropped) {
    auto gated = std::make_unique<GatedRecognizer>(QStringList{"stale", "fresh"});
    // Taken before the move, since the test still has to open the gate after giving up ownership.
    GatedRecognizer* gate = gated.get();
    Finder f(std::move(gated));
    f.view.document().selectArea(QRectF(0, 0, 300, 150));
    f.key(Qt::Key_F, Qt::ControlModifier);
    // No permit has been given yet, so the reading cannot have ended.
    EXPECT_EQ(f.bar().status(), "Reading…");
    // The selection leaves the area being read; the bar is opened again over it.
    f.view.document().selectArea(QRectF(350, 150, 300, 150));
    f.fieldKey(Qt::Key_Escape);
    f.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(f.bar().search().scanArea(), QRectF(350, 150, 300, 150));

    gate->letGoOne();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->answered == 1; }, 5000));
    // The count goes up before recognize returns, so reaching 1 does not yet mean that the bar has
    // seen the answer.
    QTest::qWait(100);  // time for the answer to reach the bar
    EXPECT_TRUE(f.bar().search().scanning());
    EXPECT_TRUE(f.bar().search().observations().isEmpty());
    EXPECT_EQ(f.bar().status(), "Reading…");

    gate->letGoOne();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.bar().search().scanning(); }, 5000));
    ASSERT_EQ(f.bar().search().observations().size(), 1);
    EXPECT_EQ(f.bar().search().observations()[0].text, "fresh");
}

TEST(CopyText, ReadsTheAreaWithoutTheMarks) {
    Finder f;
    f.view.document().selectArea(QRectF(0, 0, 700, 120));
    // A text mark with words of its own: not part of the copied text.
    Annotation words;
    // Placed inside the selected area, so its words would be read too if the marks were part of
    // the picture.
    words.kind = Annotation::Text{QStringLiteral("Extra words"), QPointF(450, 20), 24};
    words.color = Qt::black;
    f.view.document().add(words);
    // Emptied first, because the wait below takes any text on the clipboard as the result.
    QApplication::clipboard()->clear();
    f.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.closed, 1);  // the editor closes at once
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 20000));
    EXPECT_EQ(QApplication::clipboard()->text(), "Every year the report grows\nLast year was long");
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Text copied");
}

TEST(CopyText, NoTextFound) {
    Finder f;
    f.view.document().selectArea(QRectF(600, 260, 90, 30));  // white paper only
    QApplication::clipboard()->setText("before");
    f.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Checks the message and not just the panel, which may still show one from an earlier copy.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return HUD::panel() && HUD::panel()->accessibleName() == "No text found"; }, 20000));
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

}  // namespace

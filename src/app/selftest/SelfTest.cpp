/*
 * Drives the editor over drawn desktops, checks what it does and writes pictures of it to a
 * folder. run() draws the standard desktop, then goes through a table of steps and times them. The
 * editor steps build a fresh OverlayView, change its document or send it pointer moves, and report
 * through check(), where a single failure settles the result that run() returns. The steps work on
 * the application's own settings, so the appearance settings are saved on construction and put
 * back on destruction, and a step that depends on a setting sets it before building its view.
 */
#include "app/selftest/SelfTest.h"

#include "app/base/Settings.h"
#include "app/editor/OverlayView.h"
#include "app/editor/Palette.h"
#include "app/find/FindBar.h"
#include "app/vision/VisionTools.h"
#include "core/annotation/Renderer.h"
#include "core/text/RelatedWords.h"
#include "core/text/TextObservation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <cstdio>

namespace {

// One appearance of the toolbars. `name` ends the picture's file name and starts the names of the
// checks, while the two flags go into the settings for bright mode and button names.
struct Look {
    const char* name;
    bool bright, names;
};
// "glass" is also the look whose rendered result is saved and read back, so renaming it here alone
// would drop both.
constexpr std::array<Look, 3> looks{
    {{"glass", false, false}, {"names", false, true}, {"bright", true, true}}};

// The desktop's window, which every scene of the standard desktop refers to.
const QRectF window = SyntheticDesktop::standard().window;
// What the find scenes select: the window's text.
const QRectF findArea(window.topLeft() + QPointF(20, 50), QSizeF(760, 420));

// `colour` is an index into Palette::colors and is not checked, so it has to be within the
// palette.
Annotation mark(Annotation::Kind kind, int colour, qreal width = 3) {
    return Annotation{std::move(kind), Palette::colors[size_t(colour)], width, TextStyle{}};
}

// What the looks' highlighter covers, and the account numbers their pixelate strip hides.
QRectF highlighted() {
    return SyntheticDesktop::standard().textBox(0, QStringLiteral("Revenue grew 24%"));
}
// The box of the numbers' text, grown by 6 points at the sides and 5 above and below, so that the
// strip also covers the edges of the digits.
QRectF redacted() {
    return SyntheticDesktop::standard()
        .textBox(2, QStringLiteral("4417-1234-5678 and 9921-7765-1102"))
        .adjusted(-6, -5, 6, 5);
}

// The marks of the toolbar looks, placed relative to the selection or on the words they mark.
QList<Annotation> lookMarks(QPointF s) {
    Annotation pixelate{Annotation::Pixelate{redacted()}, Qt::black, 3, TextStyle{}};
    const QRectF words = highlighted();
    // The marker is a straight stroke, so it runs through the middle of the words from their left
    // end to their right.
    const qreal middle = words.center().y();
    return {
        mark(Annotation::Marker{{QPointF(words.left(), middle), QPointF(words.right(), middle)}},
             2),
        mark(Annotation::Arrow{s + QPointF(560, 300), s + QPointF(380, 170)}, 1, 4),
        mark(Annotation::Counter{1, s + QPointF(560, 300)}, 1),
        pixelate,
        mark(Annotation::Text{QStringLiteral("Ship it Friday"), s + QPointF(40, 330), 28}, 0),
    };
}

// Two names come out as ["Copy", "Pin"], and an empty list as [], which is how the line of a
// passing check ends.
QString quoted(const QStringList& texts) {
    QStringList parts;
    for (const QString& t : texts) parts << QLatin1Char('"') + t + QLatin1Char('"');
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Whether two areas share more than half a point either way.
bool overlap(const QRectF& a, const QRectF& b) {
    // Buttons that touch share no width, and rounding may add a sliver: spans of 0 to 40 and 39.7
    // to 80 share 0.3 and count as apart. Both directions must exceed the limit, or neighbours in
    // one row would count as overlapping.
    const QRectF shared = a.intersected(b);
    return shared.width() > 0.5 && shared.height() > 0.5;
}

}  // namespace

// The steps find these names by position, as pictures[12] for linux-10-picked.png, so a name added
// anywhere but at the end shifts the ones after it. The pictures of the looks get their names from
// Look::name instead, and the two have to agree.
const QStringList SelfTest::pictures{
    QStringLiteral("linux-1-hover.png"),
    QStringLiteral("linux-2-glass.png"),
    QStringLiteral("linux-2-names.png"),
    QStringLiteral("linux-2-bright.png"),
    QStringLiteral("linux-3-result.png"),
    QStringLiteral("linux-4-find.png"),
    QStringLiteral("linux-5-find-highlighted.png"),
    QStringLiteral("linux-6-find-related.png"),
    QStringLiteral("linux-7-settings.png"),
    QStringLiteral("linux-8-ask-ai.png"),
    QStringLiteral("linux-8-ask-ai-zoom.png"),
    QStringLiteral("linux-9-edit-with-ai.png"),
    QStringLiteral("linux-10-picked.png"),
    QStringLiteral("linux-11-magnifier.png"),
    QStringLiteral("linux-12-text.png"),
};

// Reads the two appearance settings before a step can change them. mkpath also makes missing
// parent folders and accepts a folder that exists.
SelfTest::SelfTest(QString folder, std::function<void(const QString&)> print)
    : folder_(std::move(folder)),
      print_(std::move(print)),
      savedBright_(Settings::boolean(Settings::BrightMode)),
      savedNames_(Settings::boolean(Settings::ButtonNames)) {
    QDir().mkpath(folder_);
}

// Done here rather than at the end of run(), so the appearance is put back on an early return too.
SelfTest::~SelfTest() {
    Settings::set(Settings::BrightMode, savedBright_);
    Settings::set(Settings::ButtonNames, savedNames_);
    Settings::set(Settings::ShowMagnifier, false);
}

bool SelfTest::run() {
    // Besides proving that the desktop can be drawn, this fills standard_, from which the steps
    // then take their picture.
    if (!desktop(SyntheticDesktop::standard())) {
        fail(QStringLiteral("could not draw the desktop"));
        return false;
    }
    // The steps run in this order and share the settings and this object's fields, so a step
    // should set what it depends on. The label is used for the timings alone.
    const std::pair<const char*, bool (SelfTest::*)()> steps[] = {
        {"hover", &SelfTest::hoverShot},     {"looks", &SelfTest::toolbarLooks},
        {"find", &SelfTest::find},           {"related", &SelfTest::findRelated},
        {"text", &SelfTest::text},           {"edit", &SelfTest::edit},
        {"magnifier", &SelfTest::magnifier}, {"pin", &SelfTest::pin},
        {"windows", &SelfTest::windows}};
    for (const auto& [step, body] : steps) {
        QElapsedTimer clock;
        clock.start();
        (this->*body)();
        timings_.append({QString::fromLatin1(step), clock.elapsed()});
    }
    return passed_;
}

void SelfTest::check(bool ok, const QString& name) {
    // A pass leaves the flag as it is, so a later success can't hide an earlier failure.
    if (!ok) passed_ = false;
    const QString line = (ok ? QStringLiteral("PASS  ") : QStringLiteral("FAIL  ")) + name;
    lines_ << line;
    // The printer may be empty: the line is kept in lines_ either way.
    if (print_) print_(line);
}

void SelfTest::fail(const QString& name) {
    check(false, name);
}

// Gives the picture of a scene, drawing the standard one once. A scene counts as standard when its
// lines and size match, so changing either gets a fresh drawing. A drawing that failed is not
// remembered, since an empty standard_ makes the next call try again.
std::optional<QImage> SelfTest::desktop(const SyntheticDesktop& scene) {
    const bool standard = scene.lines == SyntheticDesktop::standard().lines &&
                          scene.size == SyntheticDesktop::standard().size;
    if (standard && standard_) return standard_;
    auto picture = scene.draw();
    if (standard) standard_ = picture;
    return picture;
}

// The standard scene gives the view its size and its one window, so a picture of another scene
// must share that geometry.
std::unique_ptr<OverlayView> SelfTest::editor(const QImage& picture) {
    const SyntheticDesktop scene = SyntheticDesktop::standard();
    return std::make_unique<OverlayView>(scene.size, picture, std::vector<QRectF>{scene.window});
}

// A picture that can't be encoded or opened for writing is skipped without a failed check.
// QSaveFile puts the new file in place at commit(), so a write that breaks off leaves an earlier
// picture whole.
void SelfTest::write(const QImage& image, const QString& name) const {
    const auto png = Renderer::png(image);
    QSaveFile file(QDir(folder_).filePath(name));
    if (!png || !file.open(QIODevice::WriteOnly)) return;
    file.write(*png);
    file.commit();
}

namespace {

// Moves the pointer over the editor as the desktop would tell it.
void movePointer(OverlayView& view, QPointF to) {
    // sendEvent returns after the view has handled the move, so callers can take a picture or read
    // the pointer's position straight away.
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

// The view must have a find panel, and it must be a FindBar: a cast to a reference throws
// std::bad_cast for another type instead of giving null.
FindBar& findBarOf(OverlayView& view) {
    return dynamic_cast<FindBar&>(*view.findPanel());
}

}  // namespace

void SelfTest::writeView(QWidget& view, const QString& name) const {
    // grab() renders the widget into a pixmap itself, so the view need not be on a screen.
    write(view.grab().toImage(), name);
}

bool SelfTest::hoverShot() {
    const auto picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    auto view = editor(*picture);
    movePointer(*view, window.center());
    writeView(*view, pictures[0]);
    return true;
}

// Reads the frames that layoutBars() worked out, so the bars must be laid out first. `look` starts
// the name of each check.
void SelfTest::checkBars(OverlayView& view, const QString& look) {
    Toolbar& tools = view.tools();
    Toolbar& actions = view.actions();
    const QRectF bounds(QPointF(0, 0), view.document().size());
    check(bounds.contains(tools.frame) && bounds.contains(actions.frame),
          look + QStringLiteral(": toolbars on screen"));
    check(!tools.frame.intersects(actions.frame),
          look + QStringLiteral(": toolbars don't overlap"));
    // The buttons of both bars go into one list, so a tool is also compared with the actions.
    // Starting j at i + 1 takes each pair once and never a button with itself.
    QList<QRectF> buttons;
    for (const Toolbar* bar : {&tools, &actions})
        for (const auto& group : bar->buttonFrames) buttons += group;
    bool apart = true;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        for (qsizetype j = i + 1; j < buttons.size(); ++j)
            apart = apart && !overlap(buttons[i], buttons[j]);
    check(apart, look + QStringLiteral(": no two buttons overlap"));
    // Without a label font the buttons show no names, so there is nothing to measure.
    if (!tools.labelFont) return;
    QStringList tooLong;
    for (const Toolbar* bar : {&tools, &actions})
        for (const QString& label : bar->labelsCutShort()) tooLong << label;
    check(tooLong.isEmpty(),
          look + QStringLiteral(": every name fits its button ") + quoted(tooLong));
}

bool SelfTest::toolbarLooks() {
    const auto picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    const QPointF s = window.topLeft() + QPointF(30, 50);
    for (const Look& look : looks) {
        const QString name = QString::fromLatin1(look.name);
        // Set before the editor is built, so that the view starts out in this look.
        Settings::set(Settings::BrightMode, look.bright);
        Settings::set(Settings::ButtonNames, look.names);
        auto view = editor(*picture);
        EditorDocument& doc = view->document();
        doc.selectArea(QRectF(s, QSizeF(640, 420)));
        doc.pickFromPalette(Palette::colors[1], std::nullopt);
        for (const Annotation& m : lookMarks(s)) doc.add(m);
        view->chooseTool(Tool::arrow);
        // Lets the caller change the view at the last moment before the bars are placed.
        if (beforeLayout) beforeLayout(*view);
        view->layoutBars();
        if (!look.names) {
            Toolbar& tools = view->tools();
            // value() gives an empty list or frame when a button is missing, so a toolbar with
            // fewer buttons puts the pointer at the origin instead of reading out of range.
            const QRectF third = tools.buttonFrames.value(0).value(2);
            movePointer(*view, third.center());
        }
        writeView(*view, QStringLiteral("linux-2-") + name + QStringLiteral(".png"));
        checkBars(*view, name);
        const auto result = view->renderResult(true);
        if (!result) {
            fail(name + QStringLiteral(": the result renders"));
            // A look that doesn't render is reported, and the remaining looks still run.
            continue;
        }
        // The selection is 640 × 420 points and the desktop has two pixels to a point, so a result
        // of 640 × 420 would mean that detail was lost.
        check(result->size() == QSize(1280, 840),
              name + QStringLiteral(": the result is full resolution (%1×%2)")
                         .arg(result->width())
                         .arg(result->height()));
        if (name == QLatin1String("glass")) {
            write(*result, pictures[4]);
            checkRedacted(*result, QRectF(s, QSizeF(640, 420)));
        }
    }
    return true;
}

// The pixelated account numbers read as nothing, while the words before them still read.
void SelfTest::checkRedacted(const QImage& result, const QRectF& selection) {
    VisionTools* vision = VisionTools::shared();
    // Without text recognition there is nothing to read with, so no line is reported, neither
    // passed nor failed.
    if (!vision) return;
    const SyntheticDesktop scene = SyntheticDesktop::standard();
    const QRectF line = scene.textBox(2, scene.lines[2]).adjusted(-8, -8, 8, 8);
    // Pixels per point of the result, 1280 / 640 = 2 here. A line that starts 10 points right of
    // the selection's corner and 100 below it is cut out from pixel (20, 200).
    const qreal scale = result.width() / selection.width();
    const QRect pixels =
        QRectF(line.translated(-selection.topLeft()).topLeft() * scale, line.size() * scale)
            .toAlignedRect();
    const auto read = vision->observationsNow(result.copy(pixels));
    const QString text = read.ok() ? ReadingOrder::text(read.value()) : QString();
    static const QRegularExpression digit(QStringLiteral("\\d"));
    // "Account" must still be read: without that, a reading that found no text at all would pass
    // as unreadable numbers.
    const bool unreadable = text.contains(QLatin1String("Account")) && !text.contains(digit);
    const QString name = QStringLiteral("glass: the pixelated account numbers are unreadable");
    // On failure the name carries the text that was read, on one line.
    check(unreadable,
          unreadable ? name : name + QStringLiteral(" (\"%1\")").arg(text.simplified()));
}

// Opens an editor with the window's text selected and the query already searched. The selection
// comes before the scan because it is the area to search, and callers read the hits as soon as
// this returns.
std::unique_ptr<OverlayView> SelfTest::findScene(const QImage& picture, const QString& query) {
    auto view = editor(picture);
    view->document().selectArea(findArea);
    view->layoutBars();
    findBarOf(*view).scanNow(query);
    return view;
}

bool SelfTest::find() {
    const auto picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    // The last look leaves both settings on, so they are turned off before the view is built.
    Settings::set(Settings::BrightMode, false);
    Settings::set(Settings::ButtonNames, false);
    const QRectF selection = findArea;
    auto view = findScene(*picture, QStringLiteral("year"));
    FindBar& bar = findBarOf(*view);
    // Asks the search anew at each call, so the checks after a change of text see the new matches.
    const auto hits = [&] { return bar.search().hits(); };
    check(hits().size() == 2,
          QStringLiteral("find: \"year\" lights up twice (%1)").arg(hits().size()));
    bool inside = true;
    for (const QRectF& hit : hits()) inside = inside && selection.contains(hit);
    check(inside, QStringLiteral("find: matches are inside the selection"));
    // The count is tested first, since hits()[1] may be read only when there are two.
    check(hits().size() == 2 && hits()[1].left() > hits()[0].left(),
          QStringLiteral("find: matches are in reading order"));
    const QString status = bar.status();
    // Built from the hits really found, so a wrong count fails the earlier check and this one
    // judges the bar's wording alone.
    const QString expected = hits().isEmpty() ? QStringLiteral("No matches")
                                              : QStringLiteral("1 of %1").arg(hits().size());
    check(status == expected, QStringLiteral("find: the bar counts them (%1)").arg(status));
    bar.step(1);
    // The index counts from 0, so after one step from the first match it is 1, which the bar would
    // show as 2.
    check(bar.search().index() == 1, QStringLiteral("find: Return goes to the next match"));
    writeView(*view, pictures[5]);

    bar.field().setText(QStringLiteral("GLASS interface"));
    check(hits().size() == 1, QStringLiteral("find: a phrase in any case (%1)").arg(hits().size()));
    bar.field().setText(QStringLiteral("zebra crossing"));
    check(hits().isEmpty() && bar.status() == QLatin1String("No matches"),
          QStringLiteral("find: says when nothing matches"));

    // The last query matched nothing, so "year" is searched again to give Highlight its two
    // matches.
    bar.field().setText(QStringLiteral("year"));
    const qsizetype before = view->document().annotations().size();
    bar.highlight();
    // Highlight adds one annotation to a match, hence exactly two more than before.
    check(view->document().annotations().size() == before + 2 && !bar.isOpen(),
          QStringLiteral("find: Highlight marks both and closes the bar"));
    findResult_ = view->renderResult(true);
    if (findResult_) write(*findResult_, pictures[6]);
    check(RelatedWords::shared() != nullptr,
          QStringLiteral("find: the related-words table is in the app"));
    return true;
}

bool SelfTest::findRelated() {
    // This scene is not the standard one, so it is drawn for this step and not kept.
    const auto picture = desktop(SyntheticDesktop::fish());
    if (!picture) return false;
    auto view = findScene(*picture, QStringLiteral("fish"));
    FindBar& bar = findBarOf(*view);
    const FindSearch& search = bar.search();
    // Three hits alone would not do: related() tells that they came by meaning and not from the
    // word itself.
    check(search.hits().size() == 3 && search.related() && bar.status() == "1 of 3 related",
          QStringLiteral("find: \"fish\" lights up salmon, trout and tuna (%1, %2)")
              .arg(search.hits().size())
              .arg(bar.status()));
    writeView(*view, pictures[7]);
    // "salmon" stands in the scene, so the search must return that one word and drop the related
    // ones.
    bar.field().setText(QStringLiteral("salmon"));
    check(search.hits().size() == 1 && !search.related(),
          QStringLiteral("find: an exact match wins over related words"));
    return true;
}

bool SelfTest::text() {
    const auto picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    auto view = editor(*picture);
    EditorDocument& doc = view->document();
    doc.selectArea(QRectF(window.topLeft() + QPointF(20, 50), QSizeF(760, 480)));
    // Puts one line of text on the page for each look, 52 points apart. The first keeps the
    // default font, and line i takes fonts[2 * i] and colour i + 1, so a look added to
    // allTextLooks needs both tables to reach that far.
    for (int i = 0; i < int(allTextLooks.size()); ++i) {
        const TextLook look = allTextLooks[size_t(i)];
        TextStyle style;
        style.look = look;
        style.bold = look == TextLook::shadow;
        QString words = name(look);
        if (i > 0) {
            const FontFace& face = TextStyle::fonts[size_t(2 * i)];
            style.font = face.postScript;
            words += QStringLiteral(" · ") + face.name;
        }
        Annotation m =
            mark(Annotation::Text{words, window.topLeft() + QPointF(60, 300 + 52 * i), 28}, i + 1);
        m.style = style;
        doc.add(m);
    }
    view->chooseTool(Tool::text);
    view->layoutBars();
    // Read after layoutBars(), which follows the choice of the Text tool, since the text bar's
    // frame is judged below.
    const QList<Toolbar*> shown = view->bars();
    const bool textBarShown = shown.contains(&view->textBar());
    const QRectF textFrame = view->textBar().frame;
    check(textBarShown && QRectF(QPointF(0, 0), doc.size()).contains(textFrame) &&
              !textFrame.intersects(view->tools().frame),
          QStringLiteral("text: the text bar shows with the Text tool, on screen and clear of the "
                         "tools"));
    doc.restyle([](TextStyle& style) { style.bold = true; });
    check(doc.textStyle().bold, QStringLiteral("text: Bold sets the style for new text"));
    doc.stepTextSize(1);
    check(doc.textSize() > 22,
          QStringLiteral("text: Larger steps the size up (%1)").arg(doc.textSize()));
    writeView(*view, pictures[14]);
    return true;
}

bool SelfTest::edit() {
    const auto picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    auto view = editor(*picture);
    EditorDocument& doc = view->document();
    doc.selectArea(QRectF(100, 100, 800, 600));
    doc.add(mark(Annotation::Rect{QRectF(200, 200, 300, 150)}, 0, 4));
    doc.add(mark(Annotation::Arrow{QPointF(600, 500), QPointF(700, 300)}, 1, 4));
    // Picks whatever lies at a point, as a click would, and gives the index of the picked drawing.
    // The box was added first and is 0, the arrow is 1, and a point on neither gives an empty
    // result.
    const auto pickAt = [&](QPointF p) {
        doc.pick(doc.markAt(p));
        return doc.selectedShape();
    };
    check(pickAt({201, 260}) == 0, QStringLiteral("edit: clicking a box's edge picks it"));
    check(!pickAt({350, 270}), QStringLiteral("edit: inside the box is free for other clicks"));
    // Halfway between the arrow's ends, (600, 500) and (700, 300). It also leaves the arrow picked
    // for the picture and for the deletion below.
    check(pickAt({650, 400}) == 1, QStringLiteral("edit: clicking the arrow picks it"));
    writeView(*view, pictures[12]);
    doc.deleteSelectedShape();
    check(doc.annotations().size() == 1, QStringLiteral("edit: Delete removes the picked drawing"));
    doc.undo();
    check(doc.annotations().size() == 2, QStringLiteral("edit: undo brings it back"));
    return true;
}

bool SelfTest::magnifier() {
    const auto picture = desktop(SyntheticDesktop::standard());
    if (!picture) return false;
    Settings::set(Settings::ShowMagnifier, true);
    auto view = editor(*picture);
    // A spot on the window's white page, clear of its text, so the colour to expect is known.
    movePointer(*view, window.topLeft() + QPointF(400, 420));
    const auto colour = view->pixelColor(view->pointerPosition());
    // The colour is tested for being there before it is read, as a position off the picture may
    // have none.
    check(colour && OverlayView::hex(*colour) == QLatin1String("#FFFFFF"),
          QStringLiteral("loupe: reads the white page as #FFFFFF"));
    writeView(*view, pictures[13]);
    // Turned off again so that the steps after this one run without the magnifier.
    Settings::set(Settings::ShowMagnifier, false);
    return true;
}

/*
 * Holds the fixed table of editor commands and answers questions about it for the bars and the key
 * handling. Small factories turn an OverlayView method, a text restyle or a hand-off receiver into
 * the callbacks of a row, and table() lists the rows. The table is built once, on first use;
 * lookups return pointers into it and the buttons' closures keep such pointers, so it must not
 * change afterwards. No editor state lives here: the callbacks read and change the OverlayView
 * they are given, so one table serves every view.
 */
#include "app/editor/EditorCommands.h"

#include "app/editor/OverlayView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Joined to a Qt::Key with |, these make the QKeyCombination that keys() takes. On macOS Qt
// reports the Command key as ControlModifier.
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

// The row stores id, tip and label as bare pointers, so pass string literals. The button's lit
// state is read from the document's current tool, so it follows a tool change made anywhere else
// too.
EditorCommand tool(const char* id, const char* tip, const char* label, QStringList symbols,
                   Qt::Key key, Tool chosen, int group = 0) {
    return {id,
            tip,
            label,
            std::move(symbols),
            {QKeySequence(key)},
            EditorBar::tools,
            group,
            [chosen](OverlayView& v) {
                v.chooseTool(chosen);
                return true;
            },
            nullptr,
            [chosen](const OverlayView& v) { return v.document().tool() == chosen; }};
}

// Runs an action that always applies.
std::function<bool(OverlayView&)> does(void (OverlayView::*action)()) {
    // The action returns nothing, so it has no way to say that it did not apply: the key press
    // counts as used.
    return [action](OverlayView& v) {
        (v.*action)();
        return true;
    };
}

// Hands the finished picture to one of the hand-off's receivers.
std::function<bool(OverlayView&)> handsTo(
    std::function<void(const QImage&, qreal)> Handoff::*receiver) {
    // A pointer to member names the receiver without a view at hand. The function itself is looked
    // up in the view's own hand-off at the moment the command runs.
    return [receiver](OverlayView& v) {
        v.handOffPicture(v.handoff().pictures.*receiver);
        return true;
    };
}

// Restyles the text being typed or picked; nothing without one.
std::function<bool(OverlayView&)> restyles(std::function<void(TextStyle&)> change) {
    // Ctrl+B with no text to style returns false, so the key can go on to someone else. The
    // document runs `change` on the style for new text and, if there is a target, on that mark's
    // style as well, so it must work from its argument alone.
    return [change = std::move(change)](OverlayView& v) {
        if (!v.document().textApplies()) return false;
        v.document().restyle(change);
        return true;
    };
}

// Lights a button from the style of the text being typed or picked, or from the style the next
// text will get when there is neither.
std::function<bool(const OverlayView&)> styled(std::function<bool(const TextStyle&)> shown) {
    return [shown = std::move(shown)](const OverlayView& v) {
        return shown(v.document().shownStyle());
    };
}

// `delta` counts places in the list of text sizes, not points; the document keeps the result
// inside the list.
std::function<bool(OverlayView&)> stepsTextSize(int delta) {
    return [delta](OverlayView& v) {
        if (!v.document().textApplies()) return false;
        v.document().stepTextSize(delta);
        return true;
    };
}

// The rows made here differ only in the alignment they set and test. A style has one alignment, so
// exactly one of them is lit at a time.
EditorCommand align(const char* id, const char* tip, const char* label, const char* symbol,
                    TextAlign to) {
    return {id,      tip,
            label,   {symbol},
            {},      EditorBar::text,
            3,       restyles([to](TextStyle& s) { s.align = to; }),
            nullptr, styled([to](const TextStyle& s) { return s.align == to; })};
}

// Hiding and blurring work on the picture as it is: typing ends and no mark stays picked.
std::function<bool(OverlayView&)> hides(void (OverlayView::*action)()) {
    // Typing has to end before the action runs: finishText may remove an empty text box, and the
    // action should meet the final list of marks.
    return [action](OverlayView& v) {
        v.document().finishText();
        v.document().pick(std::nullopt);
        (v.*action)();
        return true;
    };
}

void paintColor(const OverlayView& v, QPainter& p, const QRectF& box) {
    QPainterPath disc;
    disc.addEllipse(box);
    p.fillPath(disc, v.document().color());
    // A pen is centred on its path, so a ring 2 wide drawn 1 inside the box ends exactly on the
    // box's edge. In a box 20 wide the ring's path is 18 wide, its outer edge 20 and its inner
    // edge 16.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
}

std::vector<EditorCommand> table() {
    using T = Tool;
    using V = OverlayView;
    using B = EditorBar;
    // Positional rows follow the member order of EditorCommand, so a nullptr before the last
    // callback skips `enabled` to reach `active`. Rows that leave out earlier members or set later
    // ones name them instead. Order matters twice: buttons of one group appear in row order, and
    // match() takes the first row that fits. Group numbers start again at 0 for each bar.
    return {
        tool("pen", "Pen", "Pen", {"pencil"}, Qt::Key_P, T::pen),
        tool("line", "Line", "Line", {"line.diagonal"}, Qt::Key_L, T::line),
        tool("arrow", "Arrow", "Arrow", {"arrow.up.right"}, Qt::Key_A, T::arrow),
        tool("rect", "Rectangle", "Rectangle", {"rectangle"}, Qt::Key_R, T::rect),
        tool("ellipse", "Ellipse", "Ellipse", {"circle"}, Qt::Key_E, T::ellipse),
        tool("marker", "Marker", "Marker", {"highlighter"}, Qt::Key_M, T::marker),
        tool("text", "Text", "Text", {"textformat"}, Qt::Key_T, T::text),
        tool("counter", "Step number", "Number", {"1.circle"}, Qt::Key_N, T::counter),
        {"hidePersonalInfo",
         "Hide personal info",
         "Hide info",
         {"eye.slash"},
         {QKeySequence(Qt::Key_H)},
         B::tools,
         1,
         hides(&V::toggleHidePersonal),
         nullptr,
         [](const V& v) { return v.document().hidingPersonal(); }},
        tool("pixelate", "Pixelate", "Pixelate", {"checkerboard.rectangle"}, Qt::Key_B, T::pixelate,
             1),
        {"blurFaces",
         "Blur faces",
         "Blur faces",
         {"face.dashed", "person.crop.circle.badge.xmark"},
         {QKeySequence(Qt::Key_F)},
         B::tools,
         1,
         hides(&V::blurFaces)},
        {.id = "color",
         .tip = "Color and size",
         .label = "Color",
         .bar = B::tools,
         .group = 2,
         .run = does(&V::togglePalette),
         .active = [](const V& v) { return v.paletteIsOpen(); },
         .paint = paintColor,
         .paintKey = [](const V& v) { return v.document().color().name(QColor::HexArgb); }},
        {"undo",
         "Undo",
         "Undo",
         {"arrow.uturn.backward"},
         {keys(ctrl | Qt::Key_Z)},
         B::tools,
         3,
         [](V& v) {
             // match() does not look at `enabled`, so this can run with no history; undo() handles
             // an empty stack itself and still ends typing.
             v.document().undo();
             return true;
         },
         [](const V& v) { return v.document().undoCount() > 0; }},
        {"redo",
         "Redo",
         "Redo",
         {"arrow.uturn.forward"},
         {keys(ctrlShift | Qt::Key_Z), keys(ctrl | Qt::Key_Y)},
         B::tools,
         3,
         [](V& v) {
             // Either key runs this, but the tip shows only the first, Ctrl+Shift+Z.
             v.document().redo();
             return true;
         },
         [](const V& v) { return v.document().redoCount() > 0; }},

        {"scroll",
         "Scrolling capture",
         "Scroll",
         {"arrow.down.doc", "scroll"},
         {QKeySequence(Qt::Key_S)},
         B::actions,
         0,
         [](V& v) {
             v.handOffArea(v.handoff().scroll);
             return true;
         },
         [](const V& v) { return v.showsScreen(); }},
        {"record",
         "Record the area as a video",
         "Record",
         {"record.circle"},
         {keys(ctrlShift | Qt::Key_R)},
         B::actions,
         0,
         [](V& v) {
             v.handOffArea(v.handoff().record);
             return true;
         },
         [](const V& v) {
             // Calling an empty std::function throws, so canRecord is tested before it is called.
             // It is asked again each time the button's state is read, so the answer may change
             // while the editor is open.
             return v.showsScreen() && v.handoff().canRecord && v.handoff().canRecord();
         }},
        {"pin",
         "Pin to screen",
         "Pin",
         {"pin"},
         {keys(ctrl | Qt::Key_T)},
         B::actions,
         1,
         does(&V::pin)},
        {"copyText",
         "Copy text",
         "Copy text",
         {"text.viewfinder"},
         {keys(ctrlShift | Qt::Key_C)},
         B::actions,
         1,
         does(&V::copyText)},
        {"find",
         "Find on screen",
         "Find",
         {"text.magnifyingglass", "magnifyingglass"},
         {keys(ctrl | Qt::Key_F)},
         B::actions,
         1,
         does(&V::toggleFind),
         nullptr,
         [](const V& v) { return v.findOpen(); }},
        {"upload",
         "Upload and copy link",
         "Upload",
         {"icloud.and.arrow.up"},
         {keys(ctrl | Qt::Key_D)},
         B::actions,
         2,
         handsTo(&Handoff::upload)},
        {"share",
         "Share",
         "Share",
         {"square.and.arrow.up"},
         {},
         B::actions,
         2,
         handsTo(&Handoff::share)},
        {"searchImages",
         "Search similar images",
         "Search",
         {"photo.badge.magnifyingglass", "magnifyingglass"},
         {keys(ctrl | Qt::Key_K)},
         B::actions,
         2,
         handsTo(&Handoff::searchSimilar)},
        {"print",
         "Print",
         "Print",
         {"printer"},
         {keys(ctrl | Qt::Key_P)},
         B::actions,
         2,
         does(&V::printImage)},
        {"askAI",
         "Ask AI about it",
         "Ask AI",
         {"bubble.left.and.text.bubble.right", "bubble.left"},
         {keys(ctrlShift | Qt::Key_A)},
         B::actions,
         3,
         [](V& v) {
             // Ask AI takes only the picture, so a wrapper drops the second argument. Without a
             // receiver an empty function is passed on instead: a wrapper around nothing would
             // look set and throw when called. The wrapper holds its own copy of the receiver.
             const auto ask = v.handoff().pictures.askAI;
             v.handOffPicture(ask ? [ask](const QImage& image, qreal) { ask(image); }
                                  : std::function<void(const QImage&, qreal)>());
             return true;
         }},
        {"aiEdit",
         "Edit with AI",
         "AI edit",
         {"sparkles"},
         {},
         B::actions,
         3,
         handsTo(&Handoff::aiEdit)},
        {"aiVideo",
         "Make a video",
         "Video",
         {"video"},
         {},
         B::actions,
         3,
         handsTo(&Handoff::aiVideo)},
        {"copy",
         "Copy",
         "Copy",
         {"doc.on.doc"},
         {keys(ctrl | Qt::Key_C)},
         B::actions,
         4,
         [](V& v) {
             v.copyToClipboard();
             return true;
         }},
        {.id = "save",
         .tip = "Save",
         .label = "Save",
         .symbols = {"square.and.arrow.down"},
         .keys = {keys(ctrl | Qt::Key_S)},
         .bar = B::actions,
         .group = 4,
         .run = does(&V::save),
         .more = {{QStringLiteral("Save As…"), [](V& v) { v.saveAs(); }}}},
        {"close",
         "Close",
         "Close",
         {"xmark"},
         {QKeySequence(Qt::Key_Escape)},
         B::actions,
         5,
         does(&V::finish)},

        {"font",
         "Font",
         "Font",
         {"textformat"},
         {},
         B::text,
         0,
         does(&V::toggleFontList),
         nullptr,
         [](const V& v) { return v.fontListIsOpen(); }},
        {"smaller",
         "Smaller",
         "Smaller",
         {"textformat.size.smaller"},
         {keys(ctrl | Qt::Key_BracketLeft)},
         B::text,
         1,
         stepsTextSize(-1)},
        {"larger",
         "Larger",
         "Larger",
         {"textformat.size.larger"},
         {keys(ctrl | Qt::Key_BracketRight)},
         B::text,
         1,
         stepsTextSize(1)},
        {"bold",
         "Bold",
         "Bold",
         {"bold"},
         {keys(ctrl | Qt::Key_B)},
         B::text,
         2,
         restyles([](TextStyle& s) { s.bold = !s.bold; }),
         nullptr,
         styled([](const TextStyle& s) { return s.bold; })},
        {"italic",
         "Italic",
         "Italic",
         {"italic"},
         {keys(ctrl | Qt::Key_I)},
         B::text,
         2,
         restyles([](TextStyle& s) { s.italic = !s.italic; }),
         nullptr,
         styled([](const TextStyle& s) { return s.italic; })},
        align("alignLeft", "Align left", "Left", "text.alignleft", TextAlign::left),
        align("alignCenter", "Center", "Center", "text.aligncenter", TextAlign::center),
        align("alignRight", "Align right", "Right", "text.alignright", TextAlign::right),
        {.id = "look",
         .tip = "Text look: plain, outline, label, shadow",
         .label = "Look",
         .bar = B::text,
         .group = 4,
         .run = restyles(
             [](TextStyle& s) { s.look = TextLook((int(s.look) + 1) % int(allTextLooks.size())); }),
         .paint = [](const V& v, QPainter& p, const QRectF& box) { v.paintLook(p, box); },
         .paintKey =
             [](const V& v) { return QString::number(int(v.document().shownStyle().look)); }},

        // Keys without a button.
        {"saveAs",
         "Save As…",
         "Save As",
         {},
         {keys(ctrlShift | Qt::Key_S)},
         B::none,
         0,
         does(&V::saveAs)},
        {"selectAll",
         "Select all",
         "Select all",
         {},
         {keys(ctrl | Qt::Key_A)},
         B::none,
         0,
         does(&V::selectAll)},
    };
}

}  // namespace

namespace EditorCommands {

const std::vector<EditorCommand>& all() {
    // A function-local static is initialised once, even with several threads, and lives until the
    // program ends, which keeps the addresses of its rows valid.
    static const std::vector<EditorCommand> commands = table();
    return commands;
}

// The comparison is exact, case included, and an unknown id gives nullptr. The ids that buttons()
// puts into ToolButton::command lead back to their rows here.
const EditorCommand* byId(QStringView id) {
    for (const EditorCommand& command : all())
        if (QLatin1StringView(command.id) == id) return &command;
    return nullptr;
}

std::optional<QString> keyText(const EditorCommand& command) {
    if (command.keys.isEmpty()) return std::nullopt;
    // NativeText follows the platform's way of writing keys, so this text is for showing, not for
    // storing or comparing.
    return command.keys.front().toString(QKeySequence::NativeText);
}

// With the S key, plain S finds the scrolling capture, Ctrl+S saves and Ctrl+Shift+S is Save As.
// Shift+P still finds the pen, because Shift is compared only when Ctrl is held. Alt and other
// modifiers are ignored, and nullptr means no command has the key.
const EditorCommand* match(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    for (const EditorCommand& command : all()) {
        for (const QKeySequence& keys : command.keys) {
            // Only the first chord of a sequence is compared, so each entry in `keys` should be a
            // single combination.
            const QKeyCombination combination = keys[0];
            if (combination.key() != key) continue;
            const bool wantsCtrl = combination.keyboardModifiers() & Qt::ControlModifier;
            const bool wantsShift = combination.keyboardModifiers() & Qt::ShiftModifier;
            if (wantsCtrl != ctrl) continue;
            if (ctrl && wantsShift != shift) continue;
            return &command;
        }
    }
    return nullptr;
}

// The closures keep a pointer to `view`, so the view must outlive the buttons returned here.
QList<QList<ToolButton>> buttons(EditorBar bar, OverlayView& view) {
    QList<QList<ToolButton>> groups;
    for (const EditorCommand& command : all()) {
        // Rows without a bar are reached by key only, so asking for EditorBar::none gives an empty
        // list. The groups grow up to the row's number, and a number that no row of the bar uses
        // below the highest one would leave an empty group in its place.
        if (command.bar != bar || bar == EditorBar::none) continue;
        while (groups.size() <= command.group) groups.append(QList<ToolButton>());
        ToolButton button{command.tip, command.label, keyText(command), command.symbols};
        OverlayView* v = &view;
        const EditorCommand* c = &command;
        // A callback the row lacks stays unset on the button rather than being wrapped, since a
        // wrapper would call an empty function.
        if (c->active) button.isActive = [v, c] { return c->active(*v); };
        if (c->enabled) button.isEnabled = [v, c] { return c->enabled(*v); };
        // The result of `run` matters only to the key handling; a click has nowhere else to go, so
        // it is dropped here.
        if (c->run) button.action = [v, c] { c->run(*v); };
        if (c->paint)
            button.paint = [v, c](QPainter& p, const QRectF& box) { c->paint(*v, p, box); };
        if (c->paintKey) button.paintKey = [v, c] { return c->paintKey(*v); };
        // Each entry's closure takes its own copy of the function, while the title is copied into
        // the button.
        for (const auto& [title, run] : c->more)
            button.more.emplace_back(title, [v, run = run] { run(*v); });
        button.command = QString::fromLatin1(c->id);
        groups[command.group].append(std::move(button));
    }
    return groups;
}

}  // namespace EditorCommands

/*
 * Builds the chat window about a screenshot. AskAIView::open first checks that asking can start,
 * then makes a view around a new AskAIChat, which holds the input, messages, busy state and
 * status. Buttons, field and shortcuts call the chat; its changed signal runs refresh, which
 * copies that state into the widgets and rebuilds the bubbles when what they show differs from the
 * last build. ChatPicture draws the screenshot above them and reports clicks, which go to the
 * handoff's zoom function.
 */
#include "app/ai/AskAIWindow.h"

#include "app/base/Hud.h"
#include "app/base/Icons.h"
#include "app/base/Windows.h"
#include "core/ai/AICatalog.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the picture, the bubble list, the suggestions, the input row and the status line, so
// their margins line up. The width sums below count it once per side.
const int padding = 16;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// An empty text counts as blank. A line break or any other character makes it not blank; refresh
// uses this to disable Ask.
bool blank(const QString& text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 6px; border: none; }"));
    return button;
}

// Keeps alpha as a fraction of 1: red at 0.12 gives "rgba(255, 0, 0, 0.12)".
QString rgba(const QColor& color, qreal alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

// What a bubble shows of a message. A label lays out all of its text whenever its width or the
// list changes, which for an answer of a megabyte takes seconds each time: a long message shows
// its beginning, and the whole of it opens in a view that lays out only what is in sight. A run
// without spaces longer than a line could ever be gets places to wrap (zero-width spaces), or it
// would be cut off at the bubble's edge.
QString shownText(const QString& text) {
    QString shown = text;
    if (shown.size() > AskAIView::longestShown) {
        shown.truncate(AskAIView::longestShown);
        // Cuts at the last white space if that lies within the final 200 characters, so a word is
        // not split. With none there (or none at all, when the index is -1) the text is cut at
        // exactly 8000.
        const qsizetype space = shown.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
        if (space > AskAIView::longestShown - 200) shown.truncate(space);
        shown += u'…';
    }
    constexpr qsizetype longestRun = 200;
    QString out;
    out.reserve(shown.size() + shown.size() / longestRun);
    qsizetype run = 0;
    for (const QChar c : shown) {
        run = c.isSpace() ? 0 : run + 1;
        // The 201st character of a run gets the break before it and starts the next count at 1, so
        // a run of 450 gets breaks after 200 and after 400.
        if (run > longestRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

// The whole of a long message, in a window of its own.
void showWhole(const QString& text) {
    // The text is captured by reference, so this relies on Windows::show building the contents
    // before it returns.
    Windows::show(QStringLiteral("Answer"), QSize(640, 760), true, std::nullopt, [&text] {
        auto whole = std::make_unique<QPlainTextEdit>();
        whole->setObjectName(QStringLiteral("wholeAnswer"));
        whole->setReadOnly(true);
        // Wrapping inside words lets the text go in unaltered, without the zero-width spaces a
        // bubble needs.
        whole->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        whole->setPlainText(text);
        return whole;
    });
}

// A bubble: the text itself, selectable, on a rounded card. A label laid out directly keeps its
// height right for every width it wraps at.
QLabel* bubbleCard(const AskAIChat::Message& message, QWidget* parent) {
    auto* card = new QLabel(shownText(message.text), parent);
    card->setObjectName(QStringLiteral("bubbleText"));
    card->setWordWrap(true);
    // Without this the label would guess the format, and an answer containing markup could be
    // rendered instead of shown as written.
    card->setTextFormat(Qt::PlainText);
    card->setIndent(0);  // a framed label indents by half an x otherwise
    card->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QPalette& p = card->palette();
    const QString fill = message.mine    ? rgba(p.color(QPalette::Highlight), 0.18)
                         : message.error ? rgba(QColor(Qt::red), 0.12)
                                         : p.color(QPalette::Base).name();
    const QString outline =
        message.mine ? QStringLiteral("transparent") : rgba(p.color(QPalette::WindowText), 0.08);
    card->setStyleSheet(QStringLiteral("QLabel#bubbleText { background: %1; border: 1px solid %2; "
                                       "border-radius: 14px; padding: 11px; }")
                            .arg(fill, outline));
    // As wide as its longest line, at most what the row gives it.
    qreal widest = 0;
    // Measures the label's own text, already shortened and given its break points, one line at a
    // time, since the label keeps line breaks.
    for (const QString& line : card->text().split(u'\n'))
        widest = std::max<qreal>(widest, card->fontMetrics().horizontalAdvance(line));
    // Each side takes 12 points, 11 of padding and 1 of border from the style sheet, and 4 are
    // spare so rounding does not wrap the longest line. A line of 100.3 points gives 101 + 24 + 4
    // = 129. Change this together with the style sheet.
    card->setMaximumWidth(int(std::ceil(widest)) + 2 * 12 + 4);
    return card;
}

}  // namespace

ChatPicture::ChatPicture(QImage image, QWidget* parent)
    : QWidget(parent), image_(std::move(image)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to see the screenshot big and zoom in"));
    setAccessibleName(QStringLiteral("Your screenshot. Click to zoom in."));
    // The width follows the window, while the height is held to sizeHint, which setMaxHeight
    // changes.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// refresh calls this on every change of the chat, so an equal value returns early. updateGeometry
// makes the layout ask for sizeHint again; update alone would repaint at the old height.
void ChatPicture::setMaxHeight(int points) {
    if (maxHeight_ == points) return;
    maxHeight_ = points;
    updateGeometry();
    update();
}

namespace {

// Twice the picture's width in points on the main screen, so a small capture is not blown up.
qreal widestFor(const QImage& image) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 2;
    // On a screen with ratio 2, a picture 800 pixels wide covers 400 points at its natural size
    // and may grow to 800. Without a screen the ratio is taken as 2.
    return image.width() * 2 / ratio;
}

// Scales by the tighter of the two limits, which keeps the proportions and may enlarge. A picture
// of 1600 by 1000 in 608 by 420 gets min(0.38, 0.42) = 0.38, so 608 by 380. A null image or no
// room gives an invalid size, which also avoids dividing by zero; paintEvent then draws nothing.
QSizeF fitted(const QImage& image, qreal maxWidth, qreal maxHeight) {
    if (image.isNull() || maxWidth <= 0 || maxHeight <= 0) return {};
    const qreal s = std::min(maxWidth / image.width(), maxHeight / image.height());
    return {image.width() * s, image.height() * s};
}

}  // namespace

QSize ChatPicture::sizeHint() const {
    // 608 is the 640 points the window opens with, less the padding on both sides. The hint does
    // not follow later widths; pictureRect fits the picture to the real size.
    const QSizeF size = fitted(image_, std::min<qreal>(widestFor(image_), 608), maxHeight_);
    return QSize(int(size.width()) + 2 * padding, int(std::ceil(size.height())) + 2 * padding);
}

// Where the picture lies in the widget: centred across, against the top padding. Painting and hit
// testing both use it, so the clickable area is what is drawn.
QRectF ChatPicture::pictureRect() const {
    const QRectF room = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const QSizeF size = fitted(image_, std::min(room.width(), widestFor(image_)),
                               std::min<qreal>(room.height(), maxHeight_));
    return QRectF(room.left() + (room.width() - size.width()) / 2, room.top(), size.width(),
                  size.height());
}

void ChatPicture::paintEvent(QPaintEvent*) {
    const QRectF box = pictureRect();
    if (box.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    // The clip is for the image alone. It is undone before the outline is drawn, because half of
    // that line lies outside the path and would be cut off.
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(box, image_);
    painter.restore();
    painter.setPen(hovered_ ? QPen(palette().color(QPalette::Highlight), 2)
                            : QPen(withAlpha(palette().color(QPalette::WindowText), 0.12), 1));
    painter.drawPath(clip);

    // The badge in the bottom-right corner.
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QString label = QStringLiteral("Click to zoom");
    const QFontMetricsF metrics(font);
    const qreal iconSize = metrics.height();
    // From left to right: margin 10, icon, gap 4, label, margin 10. The icon and the label below
    // are placed with the same numbers, so they must change together.
    const qreal width = 10 + iconSize + 4 + metrics.horizontalAdvance(label) + 10;
    const qreal height = metrics.height() + 10;
    const QRectF badge(box.right() - 8 - width, box.bottom() - 8 - height, width, height);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, height / 2, height / 2);
    painter.fillPath(capsule, QColor(0, 0, 0, hovered_ ? 217 : 166));
    // Without the symbol the badge still shows its label, with the icon's place left empty.
    if (auto icon = Icons::symbol({QStringLiteral("magnifyingglass")}, iconSize, true, Qt::white,
                                  devicePixelRatioF()))
        painter.drawImage(QRectF(badge.left() + 10, badge.top() + 5, iconSize, iconSize), *icon);
    painter.setPen(Qt::white);
    painter.drawText(badge.adjusted(10 + iconSize + 4, 0, -10, 0), Qt::AlignVCenter, label);
}

void ChatPicture::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void ChatPicture::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

// The padding belongs to the widget but not to the picture, so releasing the button there, or
// dragging off the picture before releasing, does not count as a click.
void ChatPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pictureRect().contains(event->position()))
        emit clicked();
}

// The chat leaves its unique_ptr and becomes a Qt child straight after, so the view deletes it
// with its other children.
AskAIView::AskAIView(std::unique_ptr<AskAIChat> chat, Handoff handoff, QWidget* parent)
    : QWidget(parent), chat_(chat.release()), handoff_(std::move(handoff)) {
    chat_->setParent(this);
    setMinimumSize(520, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    picture_ = new ChatPicture(chat_->image(), this);
    layout->addWidget(picture_);
    connect(picture_, &ChatPicture::clicked, this, [this] {
        if (handoff_.zoom) handoff_.zoom(chat_->image(), QStringLiteral("Ask AI screenshot"));
    });
    // A disabled widget gets no mouse events, so without a zoom function the picture does not
    // react to clicks.
    picture_->setEnabled(bool(handoff_.zoom));

    scroll_ = new QScrollArea(this);
    // The list takes the width of the viewport, so long bubbles wrap instead of scrolling
    // sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll_);
    bubbleList_ = new QVBoxLayout(list);
    bubbleList_->setContentsMargins(padding, 0, padding, 8);
    bubbleList_->setSpacing(6);
    thinking_ = new QLabel(QStringLiteral("Thinking…"), list);
    thinking_->setContentsMargins(12, 12, 12, 12);
    thinking_->setForegroundRole(QPalette::PlaceholderText);
    // Rows go in at indexes from 0, ahead of these two items. That keeps "Thinking…" below the
    // newest bubble, and the stretch pushes everything to the top.
    bubbleList_->addWidget(thinking_);
    bubbleList_->addStretch(1);
    scroll_->setWidget(list);
    layout->addWidget(scroll_, 1);

    suggestions_ = new QWidget(this);
    suggestionGrid_ = new QGridLayout(suggestions_);
    suggestionGrid_->setContentsMargins(padding, 0, padding, 8);
    suggestionGrid_->setSpacing(8);
    for (const QString& suggestion : AICatalog::askSuggestions()) {
        auto* button = new QPushButton(suggestion, suggestions_);
        connect(button, &QPushButton::clicked, this,
                [this, suggestion] { chat_->ask(suggestion); });
        suggestionButtons_.append(button);
    }
    layout->addWidget(suggestions_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(padding, 0, padding, 0);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Ask anything about this screenshot…"));
    field_->setMinimumHeight(30);
    field_->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so refresh can write the chat's
    // input into the field without sending it back.
    connect(field_, &QLineEdit::textEdited, chat_, &AskAIChat::setInput);
    connect(field_, &QLineEdit::returnPressed, this, [this] { chat_->ask(field_->text()); });
    ask_ = new QPushButton(this);
    ask_->setMinimumHeight(30);
    connect(ask_, &QPushButton::clicked, this, [this] {
        if (chat_->busy())
            chat_->stop();
        else
            chat_->ask(field_->text());
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works wherever the focus is in the window, also while the field is disabled during a
    // question.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // While an answer is on its way, Escape stops it and leaves the window open. Otherwise it
        // closes the window, unless Windows::typing reports true.
        if (chat_->busy()) return chat_->stop();
        if (!Windows::typing(window())) window()->close();
    });
    row->addWidget(field_, 1);
    row->addWidget(ask_);
    layout->addLayout(row);

    status_ = new QLabel(this);
    status_->setContentsMargins(padding, 10, padding, 10);
    status_->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = status_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    status_->setFont(caption);
    layout->addWidget(status_);

    connect(chat_, &AskAIChat::changed, this, &AskAIView::refresh);
    // The buttons are in no grid cell until this runs, and the first refresh fills in the labels,
    // visibility and any messages the chat already has, since no changed signal has come yet.
    layOutSuggestions();
    refresh();
    field_->setFocus();
}

AskAIView::~AskAIView() {
    // The chat is still alive here: Qt deletes the children in the base class destructor, after
    // this body.
    if (handoff_.closeZoom) handoff_.closeZoom(chat_->image());
}

QList<QWidget*> AskAIView::bubbles() const {
    return bubbles_;
}

// Sees the field's events before the field does. Returning true keeps the key from it; everything
// else goes on as usual.
bool AskAIView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Up in an empty field takes the last question back; otherwise the key is the field's.
        if (key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier &&
            field_->text().isEmpty() && !chat_->busy() && chat_->lastQuestion()) {
            chat_->editLast();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AskAIView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutSuggestions();
}

void AskAIView::layOutSuggestions() {
    // As many columns of at least 190 points as fit.
    const int columns = std::max(1, (width() - 2 * padding + 8) / (190 + 8));
    // Most steps of a resize keep the count, and then the grid is left alone. It starts at 0,
    // which no result equals, so the first call lays the buttons out.
    if (columns == suggestionColumns_) return;
    suggestionColumns_ = columns;
    // Takes the buttons out of the grid without deleting them, so each can go into its new cell.
    // With 3 columns, button 4 lands in row 1, column 1.
    for (QPushButton* button : suggestionButtons_) suggestionGrid_->removeWidget(button);
    for (int i = 0; i < suggestionButtons_.size(); ++i)
        suggestionGrid_->addWidget(suggestionButtons_[i], i / columns, i % columns);
}

void AskAIView::refresh() {
    const AskAIChat& chat = *chat_;
    // Read before rebuildBubbles overwrites it, or the end of a question could not be told below.
    const bool wasBusy = shownBusy_;
    // Setting an equal text would still move the cursor to the end, which would disturb typing in
    // the middle, as each edit can come back here through the chat.
    if (field_->text() != chat.input()) field_->setText(chat.input());
    field_->setEnabled(!chat.busy());
    if (chat.busy()) {
        ask_->setText(QStringLiteral("Stop"));
        ask_->setDefault(false);
        ask_->setEnabled(true);
    } else {
        ask_->setText(QStringLiteral("Ask"));
        ask_->setDefault(true);
        ask_->setEnabled(!blank(chat.input()));
    }
    status_->setText(chat.status());
    suggestions_->setVisible(chat.messages().isEmpty() && !chat.busy());
    thinking_->setVisible(chat.busy());
    // Before the first message the picture may be tall; afterwards it makes room for the bubbles.
    picture_->setMaxHeight(chat.messages().isEmpty() ? 420 : 240);
    // Changes of the input or the status alone leave the bubbles as they are, so typing does not
    // lay out a long chat again and a text selection in a bubble survives.
    if (chat.messages() != shownMessages_ || chat.busy() != shownBusy_ ||
        chat.copied() != shownCopied_)
        rebuildBubbles();
    // The field was disabled while the question was out; the next one is typed there.
    if (wasBusy && !chat.busy()) field_->setFocus();
}

void AskAIView::rebuildBubbles() {
    // True when the count differs, also when it went down. It has to be taken before
    // shownMessages_ is replaced.
    const bool grew = chat_->messages().size() != shownMessages_.size();
    // A click on a button inside a bubble can lead here, so the row must outlive its own signal.
    // The old rows stay behind the new ones in the layout until the event loop deletes them.
    for (QWidget* old : bubbles_) old->deleteLater();
    bubbles_.clear();
    for (qsizetype i = 0; i < chat_->messages().size(); ++i) {
        QWidget* row = bubble(i);
        bubbleList_->insertWidget(int(i), row);
        bubbles_.append(row);
    }
    shownMessages_ = chat_->messages();
    shownBusy_ = chat_->busy();
    shownCopied_ = chat_->copied();
    if (grew && !bubbles_.isEmpty()) {
        // Once the new bubble is laid out, the newest is in view.
        QTimer::singleShot(0, this, [this] {
            scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
        });
    }
}

// Builds one row: the card, its action buttons and its context menu. The caller puts it into the
// list, which gives it a parent. The state is fixed at this moment, so a change of Copied, Edit or
// Retry needs a rebuild.
QWidget* AskAIView::bubble(qsizetype index) {
    const AskAIChat::Message message = chat_->messages()[index];
    auto* row = new QWidget;
    row->setObjectName(message.mine    ? QStringLiteral("question")
                       : message.error ? QStringLiteral("error")
                                       : QStringLiteral("answer"));
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    // The card takes the width first, up to its longest line; what is left keeps it to its side,
    // and at least 60 points stay free on the other. (An alignment flag here would cost the label
    // its height for the width it wraps at.)
    auto* line = new QHBoxLayout;
    QLabel* card = bubbleCard(message, row);
    if (message.mine) {
        line->addSpacing(60);
        line->addStretch(0);
        line->addWidget(card, 1);
    } else {
        line->addWidget(card, 1);
        line->addStretch(0);
        line->addSpacing(60);
    }
    stack->addLayout(line);

    // The actions, under the bubble and in its menu.
    struct Action {
        // The button's label may show a state, such as "Copied ✓", while the menu keeps the plain
        // name of the action.
        QString rowText, menuText;
        std::function<void()> run;
    };
    QList<Action> actions;
    // With nothing copied the optional is empty and equals no id.
    const bool copied = chat_->copied() == message.id;
    auto copy = [this, message] { chat_->copy(message); };
    if (!message.error)
        actions.append({copied ? QStringLiteral("Copied ✓") : QStringLiteral("Copy"),
                        QStringLiteral("Copy"), copy});
    if (message.mine && chat_->offersEdit(index))
        actions.append(
            {QStringLiteral("Edit"), QStringLiteral("Edit"), [this] { chat_->editLast(); }});
    // The same limit by which shownText shortens, so the button appears exactly when the bubble
    // leaves something out. The lambda holds the full text, not the card's.
    if (message.text.size() > longestShown)
        actions.append({QStringLiteral("Show All"), QStringLiteral("Show All"),
                        [text = message.text] { showWhole(text); }});
    if (!message.mine && chat_->offersRetry(index)) {
        actions.append({message.error ? QStringLiteral("Try again") : QStringLiteral("Retry"),
                        message.error ? QStringLiteral("Try Again") : QStringLiteral("Retry"),
                        [this] { chat_->retry(); }});
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    if (message.mine) buttons->addStretch(1);
    for (const Action& action : actions) {
        QPushButton* button = linkButton(action.rowText, row);
        connect(button, &QPushButton::clicked, this, action.run);
        buttons->addWidget(button);
    }
    if (!message.mine) buttons->addStretch(1);
    stack->addLayout(buttons);

    // The bubble's own menu, in place of the label's.
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(card, &QWidget::customContextMenuRequested, this,
            [card, actions, copy](const QPoint& at) {
                QMenu menu;
                // Copy comes first for every bubble, including an error, which has no Copy button.
                // The loop skips the action of that name so it is not listed twice.
                menu.addAction(QStringLiteral("Copy"), copy);
                for (const Action& action : actions)
                    if (action.menuText != u"Copy") menu.addAction(action.menuText, action.run);
                menu.exec(card->mapToGlobal(at));
            });
    return row;
}

void AskAIView::open(const QImage& image, const Handoff& handoff) {
    // The answer may come after this function has returned, so picture and handoff are captured by
    // value. The application is the context because no view exists yet.
    ChatSetup::canStart(qApp, [image, handoff](bool ready) {
        if (!ready) {
            // The picture waits for the key instead of being lost with the capture.
            const QString why = QStringLiteral("Add your Zentrik API key to ask AI");
            HUD::show(why);
            // The callback runs open again, which repeats the check: if there is still no key, the
            // user is asked for it once more.
            if (handoff.addKey) handoff.addKey(why, [image, handoff] { open(image, handoff); });
            return;
        }
        Windows::show(QStringLiteral("Ask AI"), QSize(640, 760), true, std::nullopt, [&] {
            return std::make_unique<AskAIView>(std::make_unique<AskAIChat>(image), handoff);
        });
    });
}

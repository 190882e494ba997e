/*
 * Shows one AI run in a window: the picture on top and, below it, one of three pages for progress,
 * a finished video or the prompt. The widgets keep no run state of their own. Typing, suggestions
 * and buttons call into the AIRun, its changed() signal leads to refresh(), and refresh() rewrites
 * the visible page from the run's phase and prompt. open() is the way in, and builds the window
 * only once a key has been found.
 */
#include "app/ai/AIRunWindow.h"

#include "app/ai/ChatSetup.h"

#include "app/ai/SuggestionGrid.h"
#include "app/base/Desktop.h"
#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/base/Windows.h"
#include "core/ai/AICatalog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

RunPicture::RunPicture(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(120);
}

// Copies of a QImage share a cache key until one is modified, so this comparison is cheap and
// spares a repaint each time refresh() passes the same picture, as it does on every keystroke.
void RunPicture::setImage(const QImage& image, bool edited) {
    if (image.cacheKey() == image_.cacheKey() && edited == edited_) return;
    image_ = image;
    edited_ = edited;
    update();
}

void RunPicture::paintEvent(QPaintEvent*) {
    // A null image has width and height 0, which the scale below divides by.
    if (image_.isNull()) return;
    // The smaller ratio makes the whole picture fit, and small pictures are enlarged too. A 1600 ×
    // 1200 image in a 600 × 300 widget gets min(0.375, 0.25) = 0.25, so it is drawn at 400 × 300
    // with 100 points free on the left and right.
    const qreal s = std::min(width() / qreal(image_.width()), height() / qreal(image_.height()));
    const QSizeF size(image_.width() * s, image_.height() * s);
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    painter.setClipPath(clip);
    painter.drawImage(box, image_);
    if (!edited_) return;
    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString label = QStringLiteral("Edited");
    // Sized from the text, with 8 points to each side and 3 above and below, so the badge stays
    // the same size however much the picture is scaled.
    const QRectF badge(box.left() + 8, box.top() + 8, metrics.horizontalAdvance(label) + 16,
                       metrics.height() + 6);
    QPainterPath capsule;
    // A radius of half the height makes the ends of the badge half circles.
    capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.fillPath(capsule, QColor(255, 255, 255, 200));
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(badge, Qt::AlignCenter, label);
}

// Takes the run over from the unique_ptr and makes it a child of the view. run_ and handoff_ must
// be set before the pages are built, since those connect to the run and read its kind and the pin
// handler. The first refresh() must come after them, since it writes to their labels.
AIRunView::AIRunView(std::unique_ptr<AIRun> run, Handoff handoff, QWidget* parent)
    : QWidget(parent), run_(run.release()), handoff_(std::move(handoff)) {
    run_->setParent(this);
    setMinimumSize(520, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    picture_ = new RunPicture(this);
    layout->addWidget(picture_, 1);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(running_ = runningPage());
    pages_->addWidget(video_ = videoPage());
    pages_->addWidget(prompt_ = promptPage());
    // The pages take no more height than they ask for, which leaves the spare room to the picture.
    pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(pages_);
    connect(run_, &AIRun::changed, this, &AIRunView::refresh);
    refresh();
    field_->setFocus();
}

AIRunView::~AIRunView() {
    // A run that is not going stays a child and is deleted with the view.
    if (!run_->running()) return;
    // Closing the window does not stop the run: it lives on until it ends.
    run_->setParent(nullptr);
    // The run is its own receiver here, so the connection outlasts the view. deleteLater waits for
    // the event loop, which matters because finished() is emitted from inside the run's own
    // methods.
    connect(run_, &AIRun::finished, run_, &QObject::deleteLater);
}

QWidget* AIRunView::runningPage() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* spinner = new QProgressBar(page);
    spinner->setRange(0, 0);  // turning, without a measure
    spinner->setMaximumWidth(60);
    spinner->setTextVisible(false);
    runningText_ = new QLabel(page);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), page);
    connect(cancel, &QPushButton::clicked, run_, &AIRun::cancel);
    row->addWidget(spinner);
    row->addWidget(runningText_, 1);
    row->addWidget(cancel);
    return page;
}

QWidget* AIRunView::videoPage() {
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* headline =
        new QLabel(QStringLiteral("The video is saved and copied, ready to paste."), page);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    videoPath_ = new QLabel(page);
    videoPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    videoPath_->setForegroundRole(QPalette::PlaceholderText);
    auto* row = new QHBoxLayout;
    auto* play = new QPushButton(QStringLiteral("Play"), page);
    play->setDefault(true);
    auto* show = new QPushButton(QStringLiteral("Show in Files"), page);
    // The page is built before there is a video, so both buttons look up the path when clicked and
    // do nothing in any other phase.
    connect(play, &QPushButton::clicked, this, [this] {
        if (const auto* video = std::get_if<AIRun::Video>(&run_->phase()))
            QDesktopServices::openUrl(QUrl::fromLocalFile(video->path));
    });
    connect(show, &QPushButton::clicked, this, [this] {
        if (const auto* video = std::get_if<AIRun::Video>(&run_->phase()))
            Desktop::reveal(video->path);
    });
    row->addWidget(play);
    row->addWidget(show);
    row->addStretch(1);
    stack->addWidget(headline);
    stack->addWidget(videoPath_);
    stack->addLayout(row);
    return page;
}

QWidget* AIRunView::promptPage() {
    const bool video = run_->kind() == AIRun::Kind::video;
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // The label and the result row below are built once; refresh() shows the label only after a
    // failure and the row only for an edited picture.
    failure_ = new QLabel(page);
    failure_->setWordWrap(true);
    QPalette red = failure_->palette();
    red.setColor(QPalette::WindowText, QColor(200, 30, 30));
    failure_->setPalette(red);
    stack->addWidget(failure_);

    resultRow_ = new QWidget(page);
    auto* results = new QHBoxLayout(resultRow_);
    results->setContentsMargins(0, 0, 0, 0);
    auto* copy = new QPushButton(QStringLiteral("Copy"), resultRow_);
    auto* save = new QPushButton(QStringLiteral("Save…"), resultRow_);
    auto* pin = new QPushButton(QStringLiteral("Pin"), resultRow_);
    pin->setEnabled(bool(handoff_.pin));
    // Fetches the picture at the moment of the click, since each further edit replaces it. Outside
    // the Edited phase it gives a null image.
    auto edited = [this] {
        const auto* result = std::get_if<AIRun::Edited>(&run_->phase());
        return result ? result->image : QImage();
    };
    connect(copy, &QPushButton::clicked, this,
            [this, edited] { ImageActions::copyAndSay(edited(), run_->scale()); });
    connect(save, &QPushButton::clicked, this,
            [this, edited] { ImageActions::save(edited(), run_->scale()); });
    connect(pin, &QPushButton::clicked, this, [this, edited] {
        if (handoff_.pin) handoff_.pin(edited(), run_->scale());
    });
    auto* keepGoing =
        new QLabel(QStringLiteral("Describe another change to keep going"), resultRow_);
    keepGoing->setForegroundRole(QPalette::PlaceholderText);
    results->addWidget(copy);
    results->addWidget(save);
    results->addWidget(pin);
    results->addWidget(keepGoing, 1);
    stack->addWidget(resultRow_);

    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(page);
    field_->setMinimumHeight(30);
    field_->setPlaceholderText(
        video ? QStringLiteral("Describe the motion (optional)")
              : QStringLiteral("Describe the change, e.g. “remove the background”"));
    // textEdited reports only the user's typing and not setText(), so the text refresh() writes
    // into the field does not come back as a new prompt.
    connect(field_, &QLineEdit::textEdited, run_, &AIRun::setPrompt);
    // Return does not ask whether the button is enabled. AIRun::run() itself turns down an empty
    // edit prompt and a second run while one is going.
    connect(field_, &QLineEdit::returnPressed, run_, &AIRun::run);
    go_ = new QPushButton(video ? QStringLiteral("Make video") : QStringLiteral("Generate"), page);
    go_->setMinimumHeight(30);
    go_->setDefault(true);
    connect(go_, &QPushButton::clicked, run_, &AIRun::run);
    row->addWidget(field_, 1);
    row->addWidget(go_);
    stack->addLayout(row);

    const QStringList& suggestions =
        video ? AICatalog::videoSuggestions() : AICatalog::editSuggestions();
    // A suggestion goes to the run, not to the field; refresh() then fills the field and enables
    // the button. It does not start anything by itself.
    stack->addWidget(new SuggestionGrid(
        suggestions, [this](const QString& text) { run_->setPrompt(text); }, page));

    auto* caption = new QLabel(page);
    // refresh() finds the label by this name and uses it without a null check, so both places must
    // change together.
    caption->setObjectName(QStringLiteral("caption"));
    caption->setWordWrap(true);
    caption->setForegroundRole(QPalette::PlaceholderText);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    stack->addWidget(caption);
    return page;
}

// Runs on every changed(). The Running and Video phases return early, leaving the prompt page
// stale while it is hidden; it is brought up to date when a later phase shows it again.
void AIRunView::refresh() {
    const AIRun& run = *run_;
    const AIRun::Phase& phase = run.phase();
    const auto* edited = std::get_if<AIRun::Edited>(&phase);
    picture_->setImage(edited ? edited->image : run.original(), edited != nullptr);
    if (const auto* running = std::get_if<AIRun::Running>(&phase)) {
        runningText_->setText(running->text);
        pages_->setCurrentWidget(running_);
        return;
    }
    if (const auto* video = std::get_if<AIRun::Video>(&phase)) {
        videoPath_->setText(video->path);
        pages_->setCurrentWidget(video_);
        return;
    }
    const auto* failed = std::get_if<AIRun::Failed>(&phase);
    failure_->setVisible(failed != nullptr);
    if (failed) failure_->setText(failed->text);
    resultRow_->setVisible(edited != nullptr);
    // setText() moves the cursor to the end, so writing back an unchanged text would disturb
    // someone typing in the middle of it.
    if (field_->text() != run.prompt()) field_->setText(run.prompt());
    const bool blank = run.prompt().trimmed().isEmpty();
    // The same rule as in AIRun::run(): a prompt of only spaces disables the button for an edit
    // but not for a video, which has a default prompt.
    go_->setEnabled(run.kind() == AIRun::Kind::video || !blank);
    prompt_->findChild<QLabel*>(QStringLiteral("caption"))->setText(run.caption());
    pages_->setCurrentWidget(prompt_);
}

void AIRunView::open(AIRun::Kind kind, const QImage& image, qreal scale, const Handoff& handoff) {
    // There is no window yet, so the application is the context. The key is only checked for here;
    // the run reads it again when it starts.
    AIRun::keyringKey(qApp, [kind, image, scale, handoff](std::optional<QString> key) {
        if (!key) {
            // The picture waits for the key instead of being lost with the capture.
            const QString why = QStringLiteral("Add your Zentrik API key to use AI");
            HUD::show(why);
            // The handler gets a closure that calls open() again with the same picture, so the key
            // is checked anew.
            if (handoff.addKey)
                handoff.addKey(
                    why, [kind, image, scale, handoff] { open(kind, image, scale, handoff); });
            return;
        }
        const bool video = kind == AIRun::Kind::video;
        Windows::show(video ? QStringLiteral("Make a video") : QStringLiteral("Edit with AI"),
                      QSize(620, 640), true, std::nullopt, [&] {
                          return std::make_unique<AIRunView>(
                              std::make_unique<AIRun>(kind, image, scale), handoff);
                      });
    });
}

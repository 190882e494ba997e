/*
 * Builds the settings window as one scrolling column of group boxes in which a change is stored as
 * it is made; there is no OK button. Most sections also leave a closure in a shared list that
 * reads the stored value back into its control, and the list is run whenever settings change or
 * the window becomes active. Showing a value must therefore not store it, which the code ensures
 * by blocking signals or by listening only to signals that user input sends. API keys take another
 * path: they go to the keychain, which answers later, and callbacks waiting for the Zentrik key
 * run after that.
 */
#include "app/settings/SettingsView.h"

#include "app/base/HotKey.h"
#include "app/base/ImageActions.h"
#include "app/base/Keychain.h"
#include "app/base/Settings.h"
#include "app/base/Windows.h"
#include "app/settings/ShortcutSetup.h"
#include "app/vision/VisionTools.h"
#include "core/ai/AICatalog.h"
#include "core/ai/ZentrikClient.h"
#include "core/base/BuildSettings.h"
#include "core/saving/SaveName.h"
#include "core/text/RecognitionLanguages.h"
#include "core/uploads/Kuvari.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString saved = QStringLiteral("Saved in your Keyring.");
const QString noKey = QStringLiteral("No key saved yet.");
// Marks the “Other” entry of the chat model list. The list's handler returns on it before storing
// anything, so choosing that entry never puts this word into the settings.
const QString custom = QStringLiteral("custom");

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

using Follow = std::vector<std::function<void()>>;

// Shows what is stored without writing it back.
void showValue(QCheckBox* box, bool on) {
    // `toggled` is also sent for changes made by code, so without the blocker a refresh would
    // store the value again.
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}
// A field the user is not typing in shows what is stored.
void showValue(QLineEdit* field, const QString& text) {
    // setText() sends `textChanged` but not `textEdited`, which the storing handlers listen to.
    // Equal text is left alone, so the cursor stays where it is.
    if (!field->hasFocus() && field->text() != text) field->setText(text);
}

// Both lambdas hold `key` by reference and live as long as the box or the follow list, so pass a
// lasting key such as the Settings:: ones, never a temporary. The box gets its first value before
// the connection is made, so building it stores nothing.
QCheckBox* toggle(const QString& title, const Settings::Key& key, QWidget* parent, Follow& follow) {
    auto* box = new QCheckBox(title, parent);
    box->setChecked(Settings::boolean(key));
    QObject::connect(box, &QCheckBox::toggled, box, [&key](bool on) { Settings::set(key, on); });
    follow.push_back([box, &key] { showValue(box, Settings::boolean(key)); });
    return box;
}

// A choice among values, showing the setting's value (or `fallback` when it is none of them).
struct Choice {
    QString label;
    QVariant value;
};
// `shown`: what the program makes of the stored value, when it reads it as one of the choices.
QComboBox* picker(const QList<Choice>& choices, const Settings::Key& key, const QVariant& fallback,
                  QWidget* parent, Follow& follow, std::function<QVariant()> shown = nullptr) {
    // The entries carry their stored value as item data, and the setting is found and written
    // through that, not through the index. Entries can thus be reordered or relabelled without
    // touching what users have stored.
    auto* box = new QComboBox(parent);
    for (const Choice& choice : choices) box->addItem(choice.label, choice.value);
    const auto showStored = [box, &key, fallback, shown] {
        // With `shown` the program's own reading of the setting decides; otherwise the raw stored
        // value, or `fallback` when nothing is stored.
        const QVariant now = shown ? shown() : Settings::stored(key).value_or(fallback);
        const int at = box->findData(now);
        const QSignalBlocker quiet(box);
        // findData() gives -1 for an unknown value. A stored 7 for the longest recording, say,
        // shows the entry for the fallback 10; if the fallback were missing too, the first entry
        // would show. The stored value itself stays as it is.
        box->setCurrentIndex(at >= 0 ? at : std::max(0, box->findData(fallback)));
    };
    showStored();
    follow.push_back(showStored);
    // `activated` is sent only when the user picks an entry, so showStored can move the index
    // without a write.
    QObject::connect(box, &QComboBox::activated, box,
                     [box, &key](int index) { Settings::set(key, box->itemData(index)); });
    return box;
}

QList<Choice> modelChoices(const QList<AIModel>& models) {
    QList<Choice> choices;
    for (const AIModel& model : models) choices.append({model.label, model.id});
    return choices;
}

// Null means that the id is not in the catalog, which the caller shows as a custom model. The
// pointer leads into the list chatModels() hands out, so that list has to outlive its use.
const AIModel* catalogChatModel(const QString& id) {
    for (const AIModel& model : AICatalog::chatModels())
        if (model.id == id) return &model;
    return nullptr;
}

// Returns the box for the column and hands its layout back through `form`. The layout is installed
// on the box, which owns it.
QGroupBox* section(const QString& title, QWidget* parent, QFormLayout** form) {
    auto* box = new QGroupBox(title, parent);
    *form = new QFormLayout(box);
    (*form)->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return box;
}

}  // namespace

// Splits at commas, strips spaces and tabs from both ends of each piece and keeps inner spaces,
// order and duplicates. “ Acme Corp, a,, Falcon” gives “Acme Corp” and “Falcon”: the single letter
// and the empty piece are dropped.
QStringList SettingsView::keywordsFrom(const QString& text) {
    QStringList keywords;
    for (const QString& piece : text.split(u',')) {
        QString word = piece;
        while (!word.isEmpty() && (word.front() == u' ' || word.front() == u'\t'))
            word.remove(0, 1);
        while (!word.isEmpty() && (word.back() == u' ' || word.back() == u'\t')) word.chop(1);
        // As the field is stored on each keystroke, this also keeps the first letter of a word
        // just begun out of the stored list.
        if (word.size() >= 2) keywords << word;
    }
    return keywords;
}

SettingsView::SettingsView(Links links, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Kept in a member as well, because waitForKey() scrolls to the key field through it.
    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    // This section exists only where a desktop shortcut can be offered at the time the window is
    // built; a later change doesn't add it.
    if (ShortcutSetup::offered()) column->addWidget(keyboardShortcut());
    // The order here is the order on screen. A braced list is evaluated from left to right, so the
    // sections' follow closures are added in that order too.
    for (QWidget* part : {easyToSee(), whileSelecting(), saving(), recording(), textRecognition(),
                          privacy(), uploads(), zentrik(), askAI(), updates(), editAndVideo()}) {
        // The sections are built with this view as their parent and move under the scrolled widget
        // here.
        part->setParent(content);
        column->addWidget(part);
    }
    // Takes up spare height, so that the sections stay at the top of a tall window instead of
    // spreading out.
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
    setMinimumSize(520, 560);
    // Changes made elsewhere (the tray, the editor) show at once; those of another program when
    // the window is used again.
    Settings::onChange(this, [this] { refresh(); });
}

void SettingsView::refresh() {
    // Runs as the answer to a settings change, so a closure that stored something here would set
    // off the next change from within this one.
    for (const auto& showStored : follow_) showStored();
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses the activation; only gaining it
    // calls for a fresh look at the settings.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
}

// A window closed with a key typed in still hands the key to what waited for it.
SettingsView::~SettingsView() {
    // A write still under way counts as a key if the field isn't blank, since its answer may come
    // too late for this view. The field can still be read here: child widgets are deleted after
    // this body.
    const bool typed = keyWrites_ > 0 && !key_->text().trimmed().isEmpty();
    if (waitingForKey_.empty() || !(keyStored_ || typed)) return;
    // qApp is the context, not this view, so the callbacks still run from the event loop after the
    // view is gone. They must not rely on the view.
    for (auto& then : waitingForKey_) QTimer::singleShot(0, qApp, std::move(then));
}

SettingsView* SettingsView::open(const Links& links) {
    // The lambda holds `links` by reference and so has to be called, if at all, before
    // Windows::show returns; the view it makes keeps its own copy.
    QWidget* window = Windows::show(QStringLiteral("Kelvane Settings"), QSize(560, 680), true,
                                    QStringLiteral("settings"),
                                    [&] { return std::make_unique<SettingsView>(links); });
    // The view is looked up among the window's children, so it has to sit inside the window that
    // comes back. Without a window the result is null, which askForKey() checks.
    return window ? window->findChild<SettingsView*>() : nullptr;
}

void SettingsView::askForKey(const Links& links, const QString& why,
                             std::function<void()> keySaved) {
    // When no window opens, `keySaved` is dropped without being called.
    if (SettingsView* view = open(links)) view->waitForKey(why, std::move(keySaved));
}

void SettingsView::waitForKey(const QString& why, std::function<void()> keySaved) {
    // Several requests can wait together: their callbacks add up, while the label shows only the
    // latest reason.
    keyWhy_->setText(why);
    keyWhy_->show();
    waitingForKey_.push_back(std::move(keySaved));
    // Focus in the field also means that leaving it sends `editingFinished`, one of the things
    // keyMayBeReady() waits for.
    key_->setFocus(Qt::OtherFocusReason);
    scroll_->ensureWidgetVisible(key_);
}

QString SettingsView::keyWhy() const {
    // isVisible() is true only when the parents are shown too, so the answer is also empty while
    // the window is hidden.
    return keyWhy_->isVisible() ? keyWhy_->text() : QString();
}

// What waited runs once the key is stored and the user is done typing it.
void SettingsView::keyMayBeReady() {
    // The two events may come in either order, and each calls this. If the user presses Return
    // while the last write is pending, the first call stops at keyWrites_ and the write's answer
    // makes the second; if the write is done first, `editingFinished` makes the call that gets
    // through.
    if (waitingForKey_.empty() || keyWrites_ > 0 || !keyStored_ || !keyEntered_) return;
    keyWhy_->hide();
    // The list is emptied before the callbacks are scheduled, so each one runs once, and a
    // callback that asks for a key again joins a new list. The zero timer lets the current signal
    // handler finish first.
    for (auto& then : std::exchange(waitingForKey_, {})) QTimer::singleShot(0, qApp, then);
}

// Where the desktop lets no program have a key of its own: the hot key as the desktop's own
// shortcut, set up or taken away here.
QWidget* SettingsView::keyboardShortcut() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Keyboard shortcut"), this, &form);
    auto* state = caption(QString(), box);
    form->addRow(state);
    auto* setUp = new QPushButton(QStringLiteral("Set Up the Shortcut…"), box);
    auto* remove = new QPushButton(QStringLiteral("Remove the Shortcut"), box);
    auto* row = new QWidget(box);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(setUp);
    buttons->addWidget(remove);
    buttons->addStretch();
    form->addRow(row);
    const QString keys = QKeySequence(HotKey::captureKeys).toString(QKeySequence::NativeText);
    // Captures by value because the closure lives on in the follow list after this method has
    // returned; the widgets are held as pointers.
    const auto show = [=] {
        // Asked anew each time instead of being kept, since the answer may differ by then. Null is
        // treated like a shortcut that has not been added.
        const DesktopShortcut* shortcut = ShortcutSetup::offered();
        const bool added = shortcut && shortcut->added();
        state->setText(added ? QStringLiteral("%1 captures through the desktop's own keyboard "
                                              "shortcuts (its custom shortcut “Capture Area "
                                              "(Kelvane)”).")
                                   .arg(keys)
                             : QStringLiteral("This desktop gives no program a key of its own: %1 "
                                              "needs a shortcut of the desktop's that runs "
                                              "“kelvane --capture”.")
                                   .arg(keys));
        // Exactly one of the two buttons is visible at a time.
        setUp->setVisible(!added);
        remove->setVisible(added);
    };
    show();
    follow_.push_back(show);
    // Setting up gets `show` as a callback to update the row, while removing is followed by `show`
    // directly and so has to be complete when remove() returns.
    connect(setUp, &QPushButton::clicked, this, [this, show] { ShortcutSetup::start(this, show); });
    connect(remove, &QPushButton::clicked, this, [this, show] {
        ShortcutSetup::remove(this);
        show();
    });
    return box;
}

QWidget* SettingsView::easyToSee() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Easy to see"), this, &form);
    // Not made with toggle(), because its handler does more than store its own key.
    bright_ = new QCheckBox(QStringLiteral("Bright mode"), box);
    // Set before the handler is connected. Otherwise opening the window with bright mode on would
    // also switch on button names the user had turned off.
    bright_->setChecked(Settings::boolean(Settings::BrightMode));
    names_ = toggle(QStringLiteral("Button names"), Settings::ButtonNames, box, follow_);
    // Signals are blocked in showValue(), so bright mode switched on elsewhere shows here without
    // bringing the names along a second time.
    follow_.push_back([this] { showValue(bright_, Settings::boolean(Settings::BrightMode)); });
    // Bright mode brings the names along; turning it off leaves them.
    connect(bright_, &QCheckBox::toggled, this, [this](bool on) {
        Settings::set(Settings::BrightMode, on);
        // Signals are left on here, so the change runs the names box's own handler, which stores
        // the setting. If the box is ticked already, nothing is sent.
        if (on) names_->setChecked(true);
    });
    form->addRow(bright_);
    form->addRow(caption(
        QStringLiteral("Solid black toolbars with bigger white icons, and yellow for whatever is "
                       "turned on."),
        box));
    form->addRow(names_);
    return box;
}

QWidget* SettingsView::whileSelecting() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("While selecting"), this, &form);
    form->addRow(toggle(QStringLiteral("Magnifier"), Settings::ShowMagnifier, box, follow_));
    form->addRow(caption(QStringLiteral("A pixel loupe with coordinates and the color under the "
                                        "pointer. Press C to copy the color."),
                         box));
    return box;
}

// Ctrl+S with or without the dialog, where and under which name, and what Return does.
QWidget* SettingsView::saving() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Saving"), this, &form);
    form->addRow(
        QStringLiteral("Ctrl+S"),
        picker({{QStringLiteral("Ask where to save"), QStringLiteral("ask")},
                {QStringLiteral("Save to a folder without asking"), QStringLiteral("folder")}},
               Settings::SaveMode, QStringLiteral("ask"), box, follow_));

    auto* folder = new QLabel(box);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), box);
    auto* row = new QHBoxLayout;
    row->addWidget(folder, 1);
    row->addWidget(choose);
    form->addRow(QStringLiteral("Folder"), row);
    const auto showFolder = [folder] {
        // The shortened path is only for display; the dialog below starts from the full one.
        folder->setText(ImageActions::homeShortened(ImageActions::folderForSaving()));
    };
    showFolder();
    follow_.push_back(showFolder);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Folder for Screenshots"), ImageActions::folderForSaving());
        // A cancelled dialog gives an empty path and the old folder stays. The label isn't set
        // here: storing the folder leads to refresh(), which runs showFolder.
        if (!chosen.isEmpty()) Settings::set(Settings::SaveFolder, chosen);
    });

    namePattern_ = new QLineEdit(box);
    namePattern_->setText(Settings::string(Settings::SaveNamePattern));
    namePattern_->setPlaceholderText(SaveName::defaultPattern);
    form->addRow(QStringLiteral("File name"), namePattern_);
    namePatternNote_ = caption(QString(), box);
    form->addRow(namePatternNote_);
    const auto showNote = [this] {
        // A usable pattern is shown filled in with the current time and the counter at 1; for one
        // that isn't, the note gives the reason from the check.
        const Status usable = SaveName::check(namePattern_->text());
        namePatternNote_->setText(
            usable
                ? QStringLiteral("For example “%1”. Fields: {yyyy} {MM} {dd} {HH} {mm} {ss}, "
                                 "and {n} for a counter; a name that is taken gets “ 2”, “ 3” …")
                      .arg(SaveName::expand(namePattern_->text(), QDateTime::currentDateTime(), 1))
                : usable.failure().message);
    };
    showNote();
    // Only a pattern that names files is stored; the field says why another is not.
    connect(namePattern_, &QLineEdit::textEdited, this, [showNote](const QString& text) {
        showNote();
        // A rejected pattern stays in the field for the user to finish, while the last good one
        // stays stored. Once the field has lost the focus, the next refresh puts the stored
        // pattern back.
        if (SaveName::check(text)) Settings::set(Settings::SaveNamePattern, text);
    });
    // The note has to come second, as it is worked out from the field's text, and setText()
    // doesn't trigger the `textEdited` handler that would update it.
    follow_.push_back([this, showNote] {
        showValue(namePattern_, Settings::string(Settings::SaveNamePattern));
        showNote();
    });

    form->addRow(QStringLiteral("Format"),
                 picker({{QStringLiteral("PNG"), QStringLiteral("png")},
                         {QStringLiteral("JPEG"), QStringLiteral("jpeg")}},
                        Settings::SaveFormat, QStringLiteral("png"), box, follow_));
    form->addRow(
        QStringLiteral("After Return"),
        picker({{QStringLiteral("Copy"), QStringLiteral("copy")},
                {QStringLiteral("Copy and save to the folder"), QStringLiteral("copy-and-save")}},
               Settings::AfterReturn, QStringLiteral("copy"), box, follow_));
    form->addRow(caption(QStringLiteral("Ctrl+Shift+S always asks where to save."), box));
    return box;
}

QWidget* SettingsView::recording() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Screen recording"), this, &form);
    form->addRow(QStringLiteral("Format"),
                 picker({{QStringLiteral("WebM (VP9)"), QStringLiteral("webm")},
                         {QStringLiteral("MP4 (H.264)"), QStringLiteral("mp4")}},
                        Settings::RecordFormat, QStringLiteral("webm"), box, follow_));
    form->addRow(QStringLiteral("Frame rate"), picker({{QStringLiteral("30 frames a second"), 30},
                                                       {QStringLiteral("60 frames a second"), 60}},
                                                      Settings::RecordFrameRate, 30, box, follow_));
    // The values are minutes, so an hour is stored as 60.
    form->addRow(QStringLiteral("Longest"), picker({{QStringLiteral("1 minute"), 1},
                                                    {QStringLiteral("5 minutes"), 5},
                                                    {QStringLiteral("10 minutes"), 10},
                                                    {QStringLiteral("30 minutes"), 30},
                                                    {QStringLiteral("1 hour"), 60}},
                                                   Settings::RecordMinutes, 10, box, follow_));
    form->addRow(toggle(QStringLiteral("Show the pointer in recordings"), Settings::RecordPointer,
                        box, follow_));
    form->addRow(caption(QStringLiteral("Recordings go to the Videos folder, in Kelvane. A "
                                        "recording stops by itself at its longest."),
                         box));
    return box;
}

// One box per installed language, the user's own first; the choice is stored in that order, and
// the last box left cannot be cleared.
QWidget* SettingsView::textRecognition() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Text recognition languages"), this, &form);
    const QStringList offered = RecognitionLanguages::offered(Platform::textLanguages(), QLocale());
    // Shared, because each box's handler and the follow closure need the full list after this
    // method has returned, and the first handlers are connected while the list is still growing.
    auto boxes = std::make_shared<std::vector<std::pair<QString, QCheckBox*>>>();
    const QStringList chosen = VisionTools::languages();
    for (const QString& code : offered) {
        auto* check = new QCheckBox(RecognitionLanguages::name(code), box);
        check->setObjectName(QStringLiteral("language-") + code);
        // Ticked before the handler is connected, so filling in the boxes stores nothing.
        check->setChecked(chosen.contains(code));
        boxes->emplace_back(code, check);
        connect(check, &QCheckBox::toggled, this, [boxes, check](bool on) {
            QStringList languages;
            // Walks the boxes, not the clicks, so with boxes A, B and C, ticking C first and then
            // A still stores A, C.
            for (const auto& [each, other] : *boxes)
                if (other->isChecked()) languages << each;
            // Ticking the box again calls this handler a second time. Then the list holds that one
            // language, equals what is stored, and the test below ends it without a write.
            if (languages.isEmpty()) return check->setChecked(!on);  // at least one
            if (languages != VisionTools::languages())
                Settings::set(Settings::TextLanguages, languages);
        });
        form->addRow(check);
    }
    follow_.push_back([boxes] {
        const QStringList languages = VisionTools::languages();
        for (const auto& [code, check] : *boxes) {
            // With signals on, the boxes would change one by one and each would store a
            // half-updated choice.
            const QSignalBlocker quiet(check);
            check->setChecked(languages.contains(code));
        }
    });
    QLabel* note = caption(
        QStringLiteral("Copy text, find and hiding personal info read text in these languages. "
                       "Related words in find stay English. More languages come from Debian's "
                       "tesseract-ocr packages, such as tesseract-ocr-deu for German."),
        box);
    form->addRow(note);
    return box;
}

QWidget* SettingsView::privacy() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Privacy"), this, &form);
    form->addRow(toggle(QStringLiteral("Hide personal info on every capture"),
                        Settings::HidePersonalInfo, box, follow_));
    auto* keywords =
        new QLineEdit(Settings::stringList(Settings::Keywords).join(QStringLiteral(", ")), box);
    keywords->setPlaceholderText(QStringLiteral("e.g. Acme Corp, Project Falcon"));
    keywords->setObjectName(QStringLiteral("keywords"));
    // Stores the parsed list, not the typed text, on each edit.
    connect(keywords, &QLineEdit::textEdited, this,
            [](const QString& text) { Settings::set(Settings::Keywords, keywordsFrom(text)); });
    form->addRow(QStringLiteral("Keywords to hide"), keywords);
    follow_.push_back([keywords] {
        // The field's own text stands while it reads as the stored keywords.
        const QStringList stored = Settings::stringList(Settings::Keywords);
        // While “Acme, ” is being typed the stored list is just “Acme”. The field reads as the
        // same list, so its trailing comma survives a refresh even without the focus.
        if (keywordsFrom(keywords->text()) != stored)
            showValue(keywords, stored.join(QStringLiteral(", ")));
    });
    return box;
}

QWidget* SettingsView::uploads() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Uploads"), this, &form);
    QList<Choice> lifetimes;
    for (const Kuvari::Lifetime& lifetime : Kuvari::lifetimes)
        lifetimes.append({QString::fromUtf8(lifetime.label), QString::fromUtf8(lifetime.key)});
    // “24h” should stay one of the lifetime keys; if it were not, the picker would show the first
    // entry for an unset or unknown value.
    form->addRow(QStringLiteral("Delete uploaded links after"),
                 picker(lifetimes, Settings::UploadLifetime, QStringLiteral("24h"), box, follow_));
    form->addRow(caption(QStringLiteral("Uploads go to ") + Kuvari::hostName() +
                             QStringLiteral(", encrypted on this computer first. Delete one sooner "
                                            "from Recent Uploads in the tray menu."),
                         box));
    return box;
}

QWidget* SettingsView::zentrik() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Zentrik"), this, &form);
    // Has to exist before keyField() is called below, which keeps the pointer and reports the
    // results of reads and writes in this label.
    keyStatus_ = new QLabel(noKey, box);
    keyWhy_ = new QLabel(box);
    QFont strong = keyWhy_->font();
    strong.setBold(true);
    keyWhy_->setFont(strong);
    keyWhy_->setWordWrap(true);
    // Stays hidden until waitForKey() gives a reason; keyMayBeReady() hides it again.
    keyWhy_->hide();
    form->addRow(keyWhy_);
    key_ = keyField(Keychain::Item::zentrikKey, QStringLiteral("Zentrik API key"), keyStatus_);
    form->addRow(QStringLiteral("API key"), key_);
    // Sent on Return and when the field loses the focus, which is taken as the end of typing. The
    // key itself was already handed to the keychain during the edits, so nothing is stored here.
    connect(key_, &QLineEdit::editingFinished, this, [this] {
        keyEntered_ = true;
        keyMayBeReady();
    });
    auto* row = new QHBoxLayout;
    balance_ = new QPushButton(QStringLiteral("Check balance"), box);
    balance_->setEnabled(false);
    auto* get = new QPushButton(QStringLiteral("Get a key"), box);
    keyStatus_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(balance_);
    row->addWidget(get);
    row->addStretch();
    row->addWidget(keyStatus_);
    form->addRow(row);
    form->addRow(caption(QStringLiteral("Save your OpenRouter key (Ask AI) and Replicate token "
                                        "(edits, videos) under Connected Provider Credentials on "
                                        "Zentrik too."),
                         box));
    // `textChanged` rather than `textEdited`, so that a key filled in from the keychain enables
    // the button as well.
    connect(key_, &QLineEdit::textChanged, this,
            [this](const QString& text) { balance_->setEnabled(!text.isEmpty()); });
    connect(balance_, &QPushButton::clicked, this, &SettingsView::checkBalance);
    connect(get, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + BuildSettings::relaySite() +
                                       QStringLiteral("/api_keys")));
    });
    return box;
}

// Makes a masked field that fills itself from the keychain and writes each edit back, with the
// outcome in `status`. Only the Zentrik key also keeps the counters and flags that keyMayBeReady()
// reads, so a server key never releases the callbacks waiting for it.
QLineEdit* SettingsView::keyField(Keychain::Item item, const QString& placeholder, QLabel* status) {
    auto* field = new QLineEdit(this);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    // Only the newest change's answer may set the status.
    auto writes = std::make_shared<int>(0);
    connect(field, &QLineEdit::textEdited, this, [this, item, status, writes](const QString& key) {
        Keychain* keychain = Keychain::shared();
        // Without a keychain nothing is counted as pending, so keyWrites_ can't get stuck above
        // zero.
        if (!keychain) return status->setText(SecretStore::noKeyring);
        // Typing “ab” starts writes 1 and 2. When the answer to 1 arrives the count is already 2,
        // so it changes neither the status nor keyStored_.
        const int write = ++*writes;
        const bool relayKey = item == Keychain::Item::zentrikKey;
        // Counted before write() is called, so the count is right even if the answer should come
        // at once.
        if (relayKey) ++keyWrites_;
        keychain->write(item, key, this,
                        [this, relayKey, status, writes, write, key](Status written) {
                            // Comes before the test for outdated answers: every answer has to take
                            // back its own increment, or keyMayBeReady() would wait forever.
                            if (relayKey) --keyWrites_;
                            if (write != *writes) return;
                            // A blank key that was written without an error counts as no key.
                            if (relayKey) keyStored_ = written.ok() && !key.trimmed().isEmpty();
                            if (!written.ok()) return status->setText(written.failure().message);
                            status->setText(key.trimmed().isEmpty() ? noKey : saved);
                            if (relayKey) keyMayBeReady();
                        });
    });
    if (Keychain* keychain = Keychain::shared()) {
        keychain->read(item, this, [this, item, field, status](std::optional<QString> key) {
            // The read answers later, and by then the user may have begun to type; their text wins
            // over the stored key.
            if (!key || !field->text().isEmpty()) return;
            // setText() doesn't send `textEdited`, so the key just read isn't written back.
            field->setText(*key);
            status->setText(saved);
            // keyEntered_ is left alone, so a key found here doesn't release waiting callbacks by
            // itself; the user still has to finish with the field.
            if (item == Keychain::Item::zentrikKey) keyStored_ = true;
        });
    }
    return field;
}

QString SettingsView::keyStatus() const {
    return keyStatus_->text();
}

void SettingsView::checkBalance() {
    // The label is shared with the key field, so a later edit's result replaces the balance, and
    // the other way round.
    keyStatus_->setText(QStringLiteral("Checking…"));
    // Tests the key as it stands in the field, whether or not its write has finished.
    ZentrikClient().balance(
        key_->text(), this, [this](const ClientResult<std::optional<double>>& result) {
            if (!result.ok()) return keyStatus_->setText(ZentrikClient::friendly(result.failure()));
            // A good answer may come without a figure, and then only the connection is reported. A
            // balance of 12.5 shows as $12.50.
            keyStatus_->setText(
                result.value()
                    ? QStringLiteral("Connected · balance $%1").arg(*result.value(), 0, 'f', 2)
                    : QStringLiteral("Connected."));
        });
}

QWidget* SettingsView::askAI() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Ask AI"), this, &form);
    form->addRow(QStringLiteral("Answered by"),
                 picker({{QStringLiteral("Zentrik"), QStringLiteral("zentrik")},
                         {QStringLiteral("An OpenAI-compatible server"),
                          QStringLiteral("openai-compatible")}},
                        Settings::AiChatProvider, QStringLiteral("zentrik"), box, follow_));
    QList<Choice> models = modelChoices(AICatalog::chatModels());
    models.append({QStringLiteral("Other OpenRouter model"), custom});
    // Filled by hand instead of with picker(), because its entry follows from the model id in the
    // text field and “Other” stands for any id that isn't in the catalog.
    chatPreset_ = new QComboBox(box);
    for (const Choice& choice : models) chatPreset_->addItem(choice.label, choice.value);
    // An empty setting means the default model, and the field shows that id. The follow closure
    // below does the same.
    chatModel_ = new QLineEdit(Settings::string(Settings::AiChatModel).isEmpty()
                                   ? AICatalog::defaultChatModel
                                   : Settings::string(Settings::AiChatModel),
                               box);
    chatModel_->setPlaceholderText(AICatalog::defaultChatModel);
    chatNote_ = caption({}, box);
    form->addRow(QStringLiteral("Model"), chatPreset_);
    form->addRow(QStringLiteral("Model ID"), chatModel_);
    form->addRow(chatNote_);
    // Choosing "Other" keeps the model until one is typed; typing a catalog id picks it.
    connect(chatPreset_, &QComboBox::activated, this, [this](int index) {
        const QString id = chatPreset_->itemData(index).toString();
        if (id == custom) return;
        Settings::set(Settings::AiChatModel, id);
        // Setting the text by code sends no `textEdited`, so the note has to be brought up to date
        // by the call that follows.
        chatModel_->setText(id);
        showChatModel();
    });
    connect(chatModel_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Stored exactly as typed. An emptied field stores an empty id, and the next refresh
        // without the focus shows the default model in it again.
        Settings::set(Settings::AiChatModel, text);
        showChatModel();
    });
    showChatModel();
    follow_.push_back([this] {
        const QString stored = Settings::string(Settings::AiChatModel);
        // The field comes first, since showChatModel() works from its text and not from the
        // setting.
        showValue(chatModel_, stored.isEmpty() ? AICatalog::defaultChatModel : stored);
        showChatModel();
    });

    auto* server = new QLineEdit(Settings::string(Settings::AiChatServer), box);
    connect(server, &QLineEdit::textEdited, this,
            [](const QString& text) { Settings::set(Settings::AiChatServer, text); });
    auto* serverModel = new QLineEdit(Settings::string(Settings::AiChatServerModel), box);
    connect(serverModel, &QLineEdit::textEdited, this,
            [](const QString& text) { Settings::set(Settings::AiChatServerModel, text); });
    auto* serverStatus = new QLabel(box);
    serverStatus->setForegroundRole(QPalette::PlaceholderText);
    // Gets a status label of its own, so its messages don't mix with those of the Zentrik key.
    QLineEdit* serverKey =
        keyField(Keychain::Item::chatServerKey, QStringLiteral("Only if the server asks for one"),
                 serverStatus);
    follow_.push_back([server, serverModel] {
        showValue(server, Settings::string(Settings::AiChatServer));
        showValue(serverModel, Settings::string(Settings::AiChatServerModel));
    });
    form->addRow(QStringLiteral("Server address"), server);
    form->addRow(QStringLiteral("Server model"), serverModel);
    form->addRow(QStringLiteral("Server key"), serverKey);
    form->addRow(serverStatus);
    QLabel* serverNote =
        caption(QStringLiteral("An OpenAI-compatible server (Ollama, llama.cpp or a hosted "
                               "one) answers Ask AI when chosen above. Its key goes only "
                               "over https or to this computer."),
                box);
    form->addRow(serverNote);
    // Only the chosen service's fields.
    const QList<QWidget*> relayRows{chatPreset_, chatModel_, chatNote_};
    const QList<QWidget*> serverRows{server, serverModel, serverKey, serverStatus, serverNote};
    // Goes by the stored provider and not by the picker, so it is also right after a change made
    // elsewhere. Picking a provider here stores it, and the refresh that follows switches the
    // rows. setRowVisible() hides a field's label along with it.
    const auto showProvider = [form, relayRows, serverRows] {
        const bool onServer = Settings::chatProvider() == Settings::ChatProvider::openAICompatible;
        for (QWidget* row : relayRows) form->setRowVisible(row, !onServer);
        for (QWidget* row : serverRows) form->setRowVisible(row, onServer);
    };
    showProvider();
    follow_.push_back(showProvider);
    return box;
}

// Derives the list entry and the note from the id in the text field. It stores nothing:
// setCurrentIndex() doesn't send `activated`, so the list's handler stays quiet.
void SettingsView::showChatModel() {
    const QString id = chatModel_->text();
    const AIModel* model = catalogChatModel(id);
    // An id outside the catalog, an empty one included, selects “Other”.
    const int at = chatPreset_->findData(model ? id : custom);
    chatPreset_->setCurrentIndex(at);
    chatNote_->setText(model ? model->note +
                                   QStringLiteral(". Any OpenRouter model that reads images works.")
                             : QStringLiteral("A custom OpenRouter model; it has to read images to "
                                              "see the screenshot."));
}

QWidget* SettingsView::updates() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Updates"), this, &form);
    form->addRow(QStringLiteral("New versions"),
                 picker({{QStringLiteral("Install automatically"), QStringLiteral("automatic")},
                         {QStringLiteral("Tell me"), QStringLiteral("notify")},
                         {QStringLiteral("Off"), QStringLiteral("off")}},
                        Settings::UpdateMode, QStringLiteral("notify"), box, follow_));
    auto* row = new QHBoxLayout;
    auto* version = new QLabel(QStringLiteral("Kelvane ") + links_.version, box);
    version->setForegroundRole(QPalette::PlaceholderText);
    auto* now = new QPushButton(QStringLiteral("Check now"), box);
    // The self-test passes no update function. The button is then disabled, which keeps the
    // handler below from calling an empty std::function, and that would throw.
    now->setEnabled(bool(links_.checkUpdates));
    connect(now, &QPushButton::clicked, this, [this] { links_.checkUpdates(); });
    row->addWidget(version);
    row->addStretch();
    row->addWidget(now);
    form->addRow(row);
    form->addRow(toggle(QStringLiteral("Count this copy"), Settings::CountUsage, box, follow_));
    form->addRow(
        caption(QStringLiteral("Once a day the update check includes a random number, so "
                               "Tavrin can count how many copies are in use. Nothing about "
                               "you or your computer is sent."),
                box));
    return box;
}

QWidget* SettingsView::editAndVideo() {
    QFormLayout* form = nullptr;
    QGroupBox* box = section(QStringLiteral("Edit with AI and video"), this, &form);
    // The first catalog model is the fallback for this picker and the next, so neither list may be
    // empty: first() needs an entry.
    form->addRow(QStringLiteral("Edit model"),
                 picker(modelChoices(AICatalog::editModels()), Settings::AiEditModel,
                        AICatalog::editModels().first().id, box, follow_));
    form->addRow(QStringLiteral("Video model"),
                 picker(modelChoices(AICatalog::videoModels()), Settings::AiVideoModel,
                        AICatalog::videoModels().first().id, box, follow_));
    // Shows the length the program itself reads from the setting rather than the raw stored value.
    // If that is neither 5 nor 10, the picker shows 5 seconds.
    form->addRow(QStringLiteral("Video length"),
                 picker({{QStringLiteral("5 seconds"), 5}, {QStringLiteral("10 seconds"), 10}},
                        Settings::AiVideoDuration, 5, box, follow_,
                        [] { return QVariant(Settings::videoSeconds()); }));
    form->addRow(caption(QStringLiteral("Each Ask AI message, edit or video costs $0.02 on Zentrik "
                                        "plus the model's price on your OpenRouter or Replicate "
                                        "account. The screenshot is sent inside the request; it's "
                                        "never posted publicly."),
                         box));
    return box;
}

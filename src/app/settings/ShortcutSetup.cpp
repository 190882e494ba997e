/*
 * Sets up, and takes away again, a desktop-run shortcut that starts this program for a capture. A
 * pointer handed to offer() is the shared state the rest works on; while it is null, start() and
 * remove() do nothing. start() either asks first and adds the shortcut on a click, or shows the
 * steps to do by hand, which is also where a failed add ends up. The boxes are shown without
 * blocking, so outcomes arrive in click handlers after start() has returned.
 */
#include "app/settings/ShortcutSetup.h"

#include "app/base/HotKey.h"
#include "app/base/Hud.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Borrowed, not owned: AppDelegate offers its platform's object and sets this back to null in its
// destructor.
DesktopShortcut* offeredShortcut = nullptr;

QString keysText() {
    return QKeySequence(HotKey::captureKeys).toString(QKeySequence::NativeText);
}

// The box deletes itself on closing, so callers add their buttons, call show() and keep no
// pointer. With no button added, as in remove(), Qt supplies an OK button.
QMessageBox* box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 const QString& details) {
    auto* message =
        new QMessageBox(icon, QStringLiteral("Kelvane"), text, QMessageBox::NoButton, parent);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setInformativeText(details);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return message;
}

// `why` comes without its full stop, which is added here: "No access" gives "No access.", then the
// steps, then the line, with a blank line between each.
void showInstructions(QWidget* parent, const DesktopShortcut& shortcut, const QString& why = {}) {
    const DesktopShortcut::Instructions steps =
        shortcut.instructions(HotKey::captureKeys, ShortcutSetup::command());
    QString details = steps.how;
    if (!steps.line.isEmpty()) details += QStringLiteral("\n\n") + steps.line;
    if (!why.isEmpty()) details = why + QStringLiteral(".\n\n") + details;
    QMessageBox* message = box(parent, QMessageBox::Information,
                               QStringLiteral("Set up %1 for Kelvane").arg(keysText()), details);
    message->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    if (steps.line.isEmpty()) return message->show();  // nothing that would work to copy
    QPushButton* copy = message->addButton(QStringLiteral("Copy Line"), QMessageBox::AcceptRole);
    message->setDefaultButton(copy);
    // The click comes after this function has returned, so the handler holds its own copy of the
    // text.
    const QString line = steps.line;
    QObject::connect(copy, &QPushButton::clicked, [line] {
        QGuiApplication::clipboard()->setText(line);
        HUD::show(QStringLiteral("Copied the line"));
    });
    message->show();
}

}  // namespace

void ShortcutSetup::offer(DesktopShortcut* shortcut) {
    offeredShortcut = shortcut;
}

DesktopShortcut* ShortcutSetup::offered() {
    return offeredShortcut;
}

QStringList ShortcutSetup::command() {
    // A list keeps a path with spaces as one argument; start() joins it only for display.
    return {QCoreApplication::applicationFilePath(), QStringLiteral("--capture")};
}

void ShortcutSetup::start(QWidget* parent, std::function<void()> added) {
    DesktopShortcut* shortcut = offeredShortcut;
    if (!shortcut) return;
    if (!shortcut->canAdd()) {
        showInstructions(parent, *shortcut);
        return;
    }
    // The desktop's settings are the user's: changed only when asked, and in a way they can undo.
    QMessageBox* ask = box(
        parent, QMessageBox::Question,
        QStringLiteral("Add %1 to the desktop's keyboard shortcuts?").arg(keysText()),
        QStringLiteral("This desktop gives no program a key of its own, so the desktop will run "
                       "“%1” when you press %2. The shortcut shows in Settings → Keyboard → "
                       "Custom Shortcuts as “Capture Area (Kelvane)”; “Remove the Shortcut” in "
                       "Kelvane's settings takes it away again.")
            .arg(DesktopShortcut::shellLine(command()), keysText()));
    QPushButton* add = ask->addButton(QStringLiteral("Add Shortcut"), QMessageBox::AcceptRole);
    ask->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    ask->setDefaultButton(add);
    // Reads as null once the parent is deleted; the instructions then open without a parent.
    const QPointer<QWidget> owner(parent);
    // Cancel has no handler, so closing the box that way changes nothing. If adding fails, `added`
    // is not called.
    QObject::connect(add, &QPushButton::clicked, [shortcut, owner, added = std::move(added)] {
        const Status done = shortcut->add(HotKey::captureKeys, command());
        if (!done.ok()) {
            showInstructions(owner, *shortcut, done.failure().message);
            return;
        }
        HUD::show(QStringLiteral("%1 now captures").arg(keysText()));
        if (added) added();
    });
    ask->show();
}

void ShortcutSetup::remove(QWidget* parent) {
    DesktopShortcut* shortcut = offeredShortcut;
    if (!shortcut) return;
    const Status removed = shortcut->remove();
    if (removed.ok()) {
        HUD::show(QStringLiteral("Removed the shortcut"));
        return;
    }
    box(parent, QMessageBox::Warning, QStringLiteral("The shortcut could not be removed"),
        removed.failure().message)
        ->show();
}

/*
 * Puts together a message box whose paragraphs depend on what the desktop offers, and shows it
 * without waiting for an answer. The paragraph on the capture keys is left out when the hot key
 * does not work and there is no desktop shortcut to fall back on. The drag hint is in every note,
 * and the tray paragraph comes last.
 */
#include "app/shell/FirstRunNote.h"

#include "app/base/HotKey.h"
#include "app/settings/ShortcutSetup.h"
#include "platform/DesktopShortcut.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>

void FirstRunNote::show(const Facts& facts) {
    const QString keys = QKeySequence(HotKey::captureKeys).toString(QKeySequence::NativeText);
    QStringList lines;
    // True only with a non-null `facts.shortcut`, which is what lets the set-up text below call
    // `canAdd()` on it.
    const bool needsSetUp = !facts.hotKeyWorks && facts.shortcut && !facts.shortcut->added();
    if (facts.hotKeyWorks || (facts.shortcut && facts.shortcut->added()))
        lines << QStringLiteral("Press %1 to capture.").arg(keys);
    else if (needsSetUp)
        lines << QStringLiteral(
                     "This desktop gives no program a key of its own: %1 needs a "
                     "shortcut of the desktop's that runs “kelvane --capture”. "
                     "“Set Up the Shortcut…” %2 (also in Settings).")
                     .arg(keys, facts.shortcut->canAdd() ? QStringLiteral("makes it")
                                                         : QStringLiteral("shows how"));
    lines << QStringLiteral(
        "Drag over the screen to choose an area. On Wayland a click does not "
        "pick a window: programs are not told where windows are.");
    if (!facts.tray)
        lines << QStringLiteral(
                     "This desktop shows no tray icons: capture with %1 or "
                     "“kelvane --capture”; start Kelvane again to open its settings.")
                     .arg(keys);
    // On the heap and without a parent because show() returns at once: the box outlives this
    // function, and WA_DeleteOnClose frees it.
    auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Kelvane"),
                                 QStringLiteral("Kelvane is running"), QMessageBox::NoButton);
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setInformativeText(lines.join(QStringLiteral("\n\n")));
    if (needsSetUp) {
        QPushButton* setUp =
            note->addButton(QStringLiteral("Set Up the Shortcut…"), QMessageBox::AcceptRole);
        note->setDefaultButton(setUp);
        // Captures nothing, so a click long after this call does not depend on `facts` still
        // existing.
        QObject::connect(setUp, &QPushButton::clicked, [] { ShortcutSetup::start(nullptr); });
        note->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    } else {
        note->setDefaultButton(note->addButton(QMessageBox::Ok));
    }
    note->show();
}

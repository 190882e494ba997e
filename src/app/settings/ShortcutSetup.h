#pragma once

#include "platform/DesktopShortcut.h"

#include <QStringList>

#include <functional>

class QWidget;

// Kelvane's hot key as a shortcut of the desktop's own, where the desktop gives no program a key
// of its own (Wayland without the shortcuts portal). The tray program offers the desktop's
// shortcuts once its own grab fails; Settings and the first-start note set it up from here.
namespace ShortcutSetup {

// `shortcut` outlives every use; null: nothing to set up (the hot key works by itself).
void offer(DesktopShortcut* shortcut);
DesktopShortcut* offered();
// What the shortcut runs: this program, asked for a capture.
QStringList command();
// Asks the user and adds the shortcut where Kelvane can (GNOME); elsewhere shows the exact line
// to add. `added` runs once the shortcut is in place.
void start(QWidget* parent, std::function<void()> added = {});
// Takes Kelvane's shortcut away again, saying so.
void remove(QWidget* parent);

}  // namespace ShortcutSetup

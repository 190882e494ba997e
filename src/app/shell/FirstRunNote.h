#pragma once

class DesktopShortcut;

// What the first start in a Wayland session says: how the hot key works on this desktop (with
// the way to set it up where the desktop has to keep it), that a click does not pick a window
// there, and how to capture without a tray.
namespace FirstRunNote {

struct Facts {
    bool hotKeyWorks = false;             // taken through the desktop's shortcuts portal
    DesktopShortcut* shortcut = nullptr;  // the desktop's own shortcuts, where it must keep it
    bool tray = true;                     // the desktop shows tray icons
};

void show(const Facts& facts);

}  // namespace FirstRunNote

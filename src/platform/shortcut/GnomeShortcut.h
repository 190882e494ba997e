#pragma once

#include "platform/DesktopShortcut.h"

// A custom keyboard shortcut of GNOME, kept where GNOME Settings keeps its own ("Keyboard" →
// "Custom Shortcuts"), under a path of Kelvane's: adding it again replaces it, removing it leaves
// the user's other shortcuts as they are.
class GnomeShortcut : public DesktopShortcut {
public:
    // Whether this desktop has GNOME's custom shortcuts (their settings schema is installed).
    static bool available();

    bool canAdd() const override { return true; }
    bool added() const override;
    Status add(QKeyCombination keys, const QStringList& command) override;
    Status remove() override;
    Instructions instructions(QKeyCombination keys, const QStringList& command) const override;

    // GNOME's name for a key combination ("<Control><Shift>9"); empty for one it cannot bind.
    static QString accelerator(QKeyCombination keys);
    static constexpr const char* path =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvane/";
};

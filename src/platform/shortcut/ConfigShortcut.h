#pragma once

#include "platform/DesktopShortcut.h"

// The shortcut as a line of the compositor's own configuration (sway, Hyprland), or a sentence
// for any other desktop: Kelvane never edits those files itself.
class ConfigShortcut : public DesktopShortcut {
public:
    enum class Desktop { sway, hyprland, other };
    explicit ConfigShortcut(Desktop desktop) : desktop_(desktop) {}
    // The desktop this session runs, from its environment.
    static Desktop current();

    bool canAdd() const override { return false; }
    bool added() const override { return false; }
    Status add(QKeyCombination keys, const QStringList& command) override;
    Status remove() override;
    Instructions instructions(QKeyCombination keys, const QStringList& command) const override;

private:
    Desktop desktop_;
};

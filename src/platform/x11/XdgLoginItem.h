#pragma once

#include "platform/LoginItem.h"
#include "core/base/Result.h"

#include <QString>

// Open at login through the freedesktop autostart folder: an entry in
// $XDG_CONFIG_HOME/autostart that starts this very executable.
class XdgLoginItem : public LoginItem {
public:
    bool isEnabled() const override;
    Status setEnabled(bool enabled) override;

    static QString entryPath();
    // The Exec= value that starts `program`, quoted and escaped as desktop entries require; a
    // path with a line break cannot be written into an entry at all.
    static Result<QString> execLine(const QString& program);
};

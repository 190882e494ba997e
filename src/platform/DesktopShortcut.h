#pragma once

#include "core/base/Result.h"

#include <QKeyCombination>
#include <QString>
#include <QStringList>

// A keyboard shortcut the desktop itself keeps, running a command: the hot key's way in where the
// desktop lets no program take a key combination (Wayland without the shortcuts portal).
class DesktopShortcut {
public:
    virtual ~DesktopShortcut() = default;
    // Whether Kelvane can add and remove the shortcut itself; otherwise the user adds
    // `instructions`.
    virtual bool canAdd() const = 0;
    virtual bool added() const = 0;
    // `command` is the program and its arguments, run as they are (no shell).
    virtual Status add(QKeyCombination keys, const QStringList& command) = 0;
    virtual Status remove() = 0;
    // How to add it by hand: a sentence saying where, and the exact line to put there.
    struct Instructions {
        QString how;
        QString line;
    };
    virtual Instructions instructions(QKeyCombination keys, const QStringList& command) const = 0;

    // One shell word for `argument`: as it is when it holds no character a shell reads,
    // otherwise in single quotes.
    static QString shellWord(const QString& argument);
    static QString shellLine(const QStringList& command);
    // The key's X keysym name, as desktops spell keys in their shortcuts ("9", "k", "F5",
    // "Print"); empty for a key none of them is given here.
    static QString keysymName(Qt::Key key);
};

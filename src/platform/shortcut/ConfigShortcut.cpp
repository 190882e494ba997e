/*
 * Writes the configuration line or the sentence with which users set up the shortcut themselves.
 * `current` picks the desktop from the environment, and `instructions` then joins the key's name,
 * the modifiers as that desktop spells them and the quoted command. Both `add` and `remove` fail
 * without touching anything, in keeping with `canAdd` being false.
 */
#include "platform/shortcut/ConfigShortcut.h"

#include <QKeySequence>

namespace {

// The modifiers' names in each configuration, in the order they are written.
struct Names {
    const char16_t* control;
    const char16_t* shift;
    const char16_t* alt;
    const char16_t* super;
};

// The order is fixed by these tests, whatever order the keys were pressed in: Ctrl+Shift gives
// {"Ctrl", "Shift"} with sway's names. No modifiers give an empty list.
QStringList modifierNames(Qt::KeyboardModifiers modifiers, const Names& names) {
    QStringList parts;
    if (modifiers & Qt::ControlModifier) parts << QString::fromUtf16(names.control);
    if (modifiers & Qt::ShiftModifier) parts << QString::fromUtf16(names.shift);
    if (modifiers & Qt::AltModifier) parts << QString::fromUtf16(names.alt);
    if (modifiers & Qt::MetaModifier) parts << QString::fromUtf16(names.super);
    return parts;
}

}  // namespace

ConfigShortcut::Desktop ConfigShortcut::current() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // Either sign is enough, the desktop's name or the compositor's own variable. Sway is tested
    // first, so a session with SWAYSOCK set counts as sway even if the name says Hyprland.
    if (desktop.contains(u"sway", Qt::CaseInsensitive) || qEnvironmentVariableIsSet("SWAYSOCK"))
        return Desktop::sway;
    if (desktop.contains(u"Hyprland", Qt::CaseInsensitive) ||
        qEnvironmentVariableIsSet("HYPRLAND_INSTANCE_SIGNATURE"))
        return Desktop::hyprland;
    return Desktop::other;
}

Status ConfigShortcut::add(QKeyCombination, const QStringList&) {
    return Failure{QStringLiteral("Kelvane does not change this desktop's configuration")};
}

Status ConfigShortcut::remove() {
    return Failure{QStringLiteral("Kelvane does not change this desktop's configuration")};
}

DesktopShortcut::Instructions ConfigShortcut::instructions(QKeyCombination keys,
                                                           const QStringList& command) const {
    const QString key = keysymName(keys.key());
    const QString run = shellLine(command);
    // A configuration line ends at a line break, quoted or not.
    if (desktop_ != Desktop::other && (run.contains(u'\n') || run.contains(u'\r')))
        return {QStringLiteral("Kelvane's path has a line break in it, which no line of this "
                               "desktop's configuration can hold. Move Kelvane to a folder whose "
                               "name has none, then set up the shortcut again."),
                QString()};
    switch (desktop_) {
        case Desktop::sway: {
            // Sway takes the X11 modifier names here: Mod1 is Alt and Mod4 is Super.
            QStringList combination =
                modifierNames(keys.keyboardModifiers(), {u"Ctrl", u"Shift", u"Mod1", u"Mod4"});
            // The key joins the modifiers in one list, so a key without modifiers gets no stray
            // "+".
            combination << key;
            return {QStringLiteral("Add this line to ~/.config/sway/config, then reload sway "
                                   "(swaymsg reload):"),
                    QStringLiteral("bindsym %1 exec %2").arg(combination.join(u'+'), run)};
        }
        case Desktop::hyprland:
            // Hyprland wants the modifiers and the key in separate fields: Ctrl+Shift with key "9"
            // gives "bind = CTRL SHIFT, 9, exec, …". The three values go into one `arg` call, so a
            // "%1" inside the command is not taken for a placeholder.
            return {
                QStringLiteral("Add this line to ~/.config/hypr/hyprland.conf (Hyprland reads it "
                               "again when it is saved):"),
                QStringLiteral("bind = %1, %2, exec, %3")
                    .arg(modifierNames(keys.keyboardModifiers(),
                                       {u"CTRL", u"SHIFT", u"ALT", u"SUPER"})
                             .join(u' '),
                         key, run)};
        case Desktop::other:
            break;
    }
    // Here the command stands apart from any configuration line, which is why the line break check
    // above leaves this case out.
    return {QStringLiteral("Add a shortcut for %1 in the desktop's keyboard settings, with this "
                           "command:")
                .arg(QKeySequence(keys).toString(QKeySequence::NativeText)),
            run};
}

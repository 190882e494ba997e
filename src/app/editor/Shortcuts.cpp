/*
 * Maps key presses to editor commands, and commands to the key text shown for them, by walking one
 * static table from the top. Both lookups stop at the first row that fits, so the order of rows
 * matters when a command or a key combination occurs twice. The table is built on first use and
 * not changed afterwards, so the reference handed out stays valid until the program's static
 * objects are destroyed.
 */
#include "app/editor/Shortcuts.h"

namespace Shortcuts {

const std::vector<Shortcut>& table() {
    using C = Command;
    constexpr auto ctrl = Qt::ControlModifier;
    constexpr auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    static const std::vector<Shortcut> shortcuts{
        {C::copy, QKeySequence(ctrl | Qt::Key_C)},
        {C::copyText, QKeySequence(ctrlShift | Qt::Key_C)},
        {C::save, QKeySequence(ctrl | Qt::Key_S)},
        {C::saveAs, QKeySequence(ctrlShift | Qt::Key_S)},
        {C::pin, QKeySequence(ctrl | Qt::Key_T)},
        {C::print, QKeySequence(ctrl | Qt::Key_P)},
        {C::bold, QKeySequence(ctrl | Qt::Key_B)},
        {C::italic, QKeySequence(ctrl | Qt::Key_I)},
        {C::smaller, QKeySequence(ctrl | Qt::Key_BracketLeft)},
        {C::larger, QKeySequence(ctrl | Qt::Key_BracketRight)},
        {C::upload, QKeySequence(ctrl | Qt::Key_D)},
        {C::searchImages, QKeySequence(ctrl | Qt::Key_K)},
        {C::undo, QKeySequence(ctrl | Qt::Key_Z)},
        {C::redo, QKeySequence(ctrlShift | Qt::Key_Z)},
        {C::redo, QKeySequence(ctrl | Qt::Key_Y)},
        {C::askAI, QKeySequence(ctrlShift | Qt::Key_A)},
        {C::selectAll, QKeySequence(ctrl | Qt::Key_A)},
        {C::find, QKeySequence(ctrl | Qt::Key_F)},
        {C::record, QKeySequence(ctrlShift | Qt::Key_R)},
        {C::pen, QKeySequence(Qt::Key_P)},
        {C::line, QKeySequence(Qt::Key_L)},
        {C::arrow, QKeySequence(Qt::Key_A)},
        {C::rect, QKeySequence(Qt::Key_R)},
        {C::ellipse, QKeySequence(Qt::Key_E)},
        {C::marker, QKeySequence(Qt::Key_M)},
        {C::text, QKeySequence(Qt::Key_T)},
        {C::counter, QKeySequence(Qt::Key_N)},
        {C::pixelate, QKeySequence(Qt::Key_B)},
        {C::blurFaces, QKeySequence(Qt::Key_F)},
        {C::scroll, QKeySequence(Qt::Key_S)},
        {C::hidePersonalInfo, QKeySequence(Qt::Key_H)},
        {C::close, QKeySequence(Qt::Key_Escape)},
    };
    return shortcuts;
}

std::optional<QString> text(Command command) {
    for (const Shortcut& shortcut : table())
        if (shortcut.command == command) return shortcut.keys.toString(QKeySequence::NativeText);
    return std::nullopt;
}

std::optional<Command> match(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    for (const Shortcut& shortcut : table()) {
        // Only the first combination of a sequence is compared, so a row with a sequence of
        // several strokes would already match on its first.
        const QKeyCombination combination = shortcut.keys[0];
        if (combination.key() != key) continue;
        const bool wantsCtrl = combination.keyboardModifiers() & Qt::ControlModifier;
        const bool wantsShift = combination.keyboardModifiers() & Qt::ShiftModifier;
        if (wantsCtrl != ctrl) continue;
        // Ctrl+Shift+C passes over the copy row, because Shift differs, and reaches copyText.
        // Without Ctrl the test is skipped, so Shift+P still gives pen. Alt and Meta are not
        // looked at.
        if (ctrl && wantsShift != shift) continue;
        return shortcut.command;
    }
    return std::nullopt;
}

}  // namespace Shortcuts

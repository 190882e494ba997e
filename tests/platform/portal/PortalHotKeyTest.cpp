/*
 * Compares key combinations with the trigger strings made from them, where `typed` decides if
 * Shift is folded into the symbol it types: Ctrl+Shift+9 gives CTRL+SHIFT+9 without it and
 * CTRL+PARENLEFT with it, while a letter such as K keeps its SHIFT.
 */
#include "platform/portal/PortalHotKey.h"

#include <gtest/gtest.h>

TEST(PortalHotKey, TriggersAsThePortalWritesThem) {
    const struct {
        QKeyCombination keys;
        bool typed;
        const char* trigger;
    } cases[] = {
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_9, false, "CTRL+SHIFT+9"},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_9, true, "CTRL+PARENLEFT"},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_0, true, "CTRL+PARENRIGHT"},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_1, true, "CTRL+EXCLAM"},
        {Qt::ControlModifier | Qt::Key_9, true, "CTRL+9"},  // no Shift: the digit itself
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_K, true, "CTRL+SHIFT+K"},
        {Qt::AltModifier | Qt::MetaModifier | Qt::Key_F5, false, "ALT+LOGO+F5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalHotKey::trigger(c.keys, c.typed), c.trigger) << c.trigger;
}

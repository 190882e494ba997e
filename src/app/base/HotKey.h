#pragma once

#include "core/base/Result.h"

#include <QKeyCombination>

#include <functional>

class GlobalHotKey;

// The program's global shortcut. There is one action for the whole program: a new HotKey
// replaces the action of any earlier one.
class HotKey {
public:
    static inline const QKeyCombination captureKeys{Qt::ControlModifier | Qt::ShiftModifier,
                                                    Qt::Key_9};

    HotKey(GlobalHotKey& backend, QKeyCombination keys, std::function<void()> action);

    // Whether the desktop gave us the keys.
    const Status& registration() const { return registration_; }

    static std::function<void()> action;

private:
    Status registration_;
};

#pragma once

#include "core/base/Result.h"

#include <QKeyCombination>

#include <functional>

// A key combination that reaches Kelvane whichever window has the keyboard.
class GlobalHotKey {
public:
    virtual ~GlobalHotKey() = default;
    // Takes the combination for this process; `pressed` runs on the main thread at each press.
    // Fails when the desktop cannot grab keys or another program holds the combination.
    virtual Status grab(QKeyCombination keys, std::function<void()> pressed) = 0;
    // Gives the combination back to the desktop.
    virtual void release() {}
};

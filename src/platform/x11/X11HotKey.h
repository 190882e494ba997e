#pragma once

#include "platform/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <vector>

// A passive key grab on every screen root, in each NumLock / CapsLock state, so the combination
// reaches Kelvane whatever window has the keyboard.
class X11HotKey : public GlobalHotKey, private QAbstractNativeEventFilter {
public:
    X11HotKey() = default;
    ~X11HotKey() override;

    Status grab(QKeyCombination keys, std::function<void()> pressed) override;
    void release() override;

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    std::vector<xcb_keycode_t> keycodes_;
    uint16_t modifiers_ = 0;
    uint16_t ignored_ = 0;  // CapsLock and NumLock, which must not change what the keys mean
    std::vector<xcb_window_t> grabbedRoots_;
    std::function<void()> pressed_;
    bool filtering_ = false;
};

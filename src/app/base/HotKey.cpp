/*
 * Stores the action in the shared static before grabbing the keys, since the callback reads it at
 * each press.
 */
#include "app/base/HotKey.h"

#include "platform/GlobalHotKey.h"

std::function<void()> HotKey::action;

HotKey::HotKey(GlobalHotKey& backend, QKeyCombination keys, std::function<void()> action)
    : registration_(succeeded()) {
    HotKey::action = std::move(action);
    registration_ = backend.grab(keys, [] {
        if (HotKey::action) HotKey::action();
    });
}

#pragma once

#include "GlobalHotKey.h"
#include "WindowList.h"

#include <QGuiApplication>

// Stand-ins for services a desktop does not offer: no window list, and no global keys.
class NoWindowList : public WindowList {
public:
    std::vector<WindowInfo> list() override { return {}; }
};

class NoHotKey : public GlobalHotKey {
public:
    Status grab(QKeyCombination, std::function<void()>) override {
        return Failure{QStringLiteral("This desktop (%1) gives no global shortcuts to programs.")
                           .arg(QGuiApplication::platformName())};
    }
};

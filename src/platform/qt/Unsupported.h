#pragma once

#include "platform/GlobalHotKey.h"
#include "platform/Pointer.h"
#include "platform/ScrollInput.h"
#include "platform/WindowList.h"
#include "platform/WindowShaper.h"

#include <QGuiApplication>

// Stand-ins for services a desktop does not offer: no window list, no global keys, and no
// pointer position finer than Qt's own.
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

class NoPointer : public Pointer {
public:
    std::optional<QPoint> devicePosition() override { return std::nullopt; }
};

// Other desktops composite (Wayland always does); shapes are left to Qt's own masks.
class QtWindowShaper : public WindowShaper {
public:
    bool translucent() override { return true; }
    bool shape(QWindow&, const QRegion&) override { return false; }
    bool shade(QWindow&, double) override { return false; }
    bool onEveryWorkspace(QWindow&) override { return false; }
};

class NoScrollInput : public ScrollInput {
public:
    NoScrollInput()
        : why_(QStringLiteral("Scrolling capture turns the mouse wheel for you, which this desktop "
                              "(%1) doesn't let programs do.")
                   .arg(QGuiApplication::platformName())) {}
    explicit NoScrollInput(QString why) : why_(std::move(why)) {}

    std::optional<QString> unavailable() const override { return why_; }
    Status hold(QScreen*, std::function<void()>) override { return Failure{why_}; }
    void moveTo(QPoint) override {}
    void wheel(int) override {}
    void release() override {}

private:
    QString why_;
};

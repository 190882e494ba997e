#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// Ordinary titled windows of the application. A window opened with an id is brought forward
// instead of opened again while it is open.
namespace Windows {

using Content = std::function<std::unique_ptr<QWidget>()>;

// Opens a window around the content the factory makes (or raises the open one with the same id,
// without calling the factory) and returns it.
QWidget* show(const QString& title, QSize size, bool resizable, const std::optional<QString>& id,
              const Content& content);

// Every window show() opened that has not closed yet.
QList<QPointer<QWidget>> open();

}  // namespace Windows

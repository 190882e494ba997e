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
// without calling the factory) and returns it. An invalid size is the content's own.
QWidget* show(const QString& title, QSize size, bool resizable, const std::optional<QString>& id,
              const Content& content);

// Every window show() opened that has not closed yet.
QList<QPointer<QWidget>> open();

// Lets Ctrl+W close `window`, and Escape when no part of it takes the key and nothing is being
// typed (show() does this for its windows).
void closeWithKeys(QWidget* window);
// Whether the window's focus is in a field with text being typed.
bool typing(const QWidget* window);

}  // namespace Windows

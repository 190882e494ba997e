#pragma once

#include <QString>

class QWidget;

// Short heads-up messages at the bottom centre of the main screen, 1.6 seconds each. A new
// message replaces the one on screen at once.
namespace HUD {

inline constexpr int lifetimeMs = 1600;

void show(const QString& text);
QWidget* panel();  // the message now on screen, if any

}  // namespace HUD

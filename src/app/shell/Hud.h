#pragma once

#include <QString>

class QWidget;
class WindowShaper;

// Short heads-up messages at the bottom centre of the main screen, 1.6 seconds each. A new
// message replaces the one on screen at once.
namespace HUD {

inline constexpr int lifetimeMs = 1600;

void show(const QString& text);
// Closes the message on screen, if any.
void hide();
// How messages learn whether the desktop shows translucency and how to shape them without it;
// the shaper outlives every message. Without one, messages are translucent.
void setWindowShaper(WindowShaper* shaper);
QWidget* panel();  // the message now on screen, if any

}  // namespace HUD

#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QWidget;
class WindowShaper;

// Short heads-up messages at the bottom centre of the main screen, 1.6 seconds each. A new
// message replaces the one on screen at once.
namespace HUD {

inline constexpr int lifetimeMs = 1600;
// A message that does something when clicked stays long enough to be clicked.
inline constexpr int clickableLifetimeMs = 4000;

// `clicked`, when given, runs on a click on the message (which then closes).
void show(const QString& text, std::function<void()> clicked = {});
// Shows a message even while a hold lasts: for what the holder itself has to say.
void showAnyway(const QString& text, std::function<void()> clicked = {});
// Closes the message on screen, if any.
void hide();
// How messages learn whether the desktop shows translucency and how to shape them without it;
// the shaper outlives every message. Without one, messages are translucent.
void setWindowShaper(WindowShaper* shaper);
QWidget* panel();  // the message now on screen, if any
// Whether the desktop shows translucency (a compositor runs), as the shaper says.
bool translucent();
// The look Kelvane's pills share: their font (from a widget's own), and their painting (a dark
// fill, with a white rim in bright mode, and the text centred).
QFont pillFont(QFont base, bool bright);
void paintPill(QWidget& pill, const QString& text, bool bright, bool translucent);
// Shapes a pill-shaped window (round ends of half its height) to its outline, for desktops
// without translucency, the way messages are shaped.
void shapeToPill(QWidget& pill);

// While a hold lasts (the screen being read), Kelvane's messages stay off the screen, where they
// would be in the picture: the one showing goes, and the latest one asked for meanwhile (a read
// through a portal runs the event loop) shows once the last hold ends. Taking a message away
// waits `settleMs` for the screen to be drawn without it: an X server read shows at once what
// lies on screen, before the windows beneath have drawn themselves again, and a compositor
// shows a closing window a moment longer. Without a message on screen a hold costs nothing.
class Hold {
public:
    static constexpr int settleMs = 150;  // after taking a message away
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

}  // namespace HUD

#pragma once

#include "QtOwnership.h"
#include "Result.h"
#include "WindowList.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class OverlayWindow;
class ScreenGrabber;
class QScreen;

// One capture, from the moment the user asks for it until the editor closes: the frozen screens,
// the windows on them, and one overlay editor per screen.
class CaptureSession : public QObject {
    Q_OBJECT
public:
    static inline const QString noScreens = QStringLiteral("No screen could be captured.");

    // Freezes every screen and covers each with an overlay; the one under the pointer gets the
    // keyboard. Screens that cannot be read get no overlay; when none can, the start fails.
    static Result<LaterPtr<CaptureSession>> start(ScreenGrabber& grabber, WindowList& windowList,
                                                  std::function<void()> onClose);

    // Shows why a capture could not start.
    static void explain(const Failure& error, const ScreenGrabber& grabber);

    // The windows worth offering for a one-click pick: ordinary windows of other programs larger
    // than 40 points each way, in global device pixels, front to back.
    static std::vector<QRect> pickable(const std::vector<WindowInfo>& windows, qint64 ownPid,
                                       qreal scale);

    explicit CaptureSession(std::function<void()> onClose);
    ~CaptureSession() override;

    const std::vector<LaterPtr<OverlayWindow>>& windows() const { return windows_; }
    void add(LaterPtr<OverlayWindow> window);

    // A selection begins on `window`: every other screen's editor forgets its own.
    void began(OverlayWindow* window);
    // Closes every overlay, then tells the owner once.
    void finish();

private:
    std::vector<LaterPtr<OverlayWindow>> windows_;
    std::function<void()> onClose_;
};

#pragma once

#include "app/base/QtOwnership.h"
#include "app/editor/EditorHandoff.h"
#include "core/base/Result.h"
#include "core/images/PixelScale.h"
#include "platform/WindowList.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OverlayWindow;
class QElapsedTimer;
class OverlayWindows;
class ScreenGrabber;
class QScreen;

// One capture, from the moment the user asks for it until the editor closes: the frozen screens,
// the windows on them, and one overlay editor per screen.
class CaptureSession : public QObject {
    Q_OBJECT
public:
    static inline const QString noScreens = QStringLiteral("No screen could be captured.");

    // Freezes every screen and covers each with an overlay from `overlays`; the one under the
    // pointer gets the keyboard. With `area` (in pixels of the desktop) wholly on one screen,
    // that screen's editor opens with it selected and gets the keyboard instead. Screens that
    // cannot be read get no overlay; when none can, the start fails.
    static Result<LaterPtr<CaptureSession>> start(ScreenGrabber& grabber, WindowList& windowList,
                                                  OverlayWindows& overlays,
                                                  std::function<void()> onClose,
                                                  std::optional<QRect> area = std::nullopt);

    // The area last chosen in an editor as the settings keep it, in pixels of the desktop;
    // nothing before the first.
    static std::optional<QRect> lastArea();

    // An editor of its own over a picture opened to mark up: `window` (a picture window) gets
    // the canvas the fit describes, with the whole picture selected.
    static LaterPtr<CaptureSession> openPicture(OverlayWindow& window, const QImage& canvas,
                                                const PixelScale::PictureFit& fit,
                                                const QString& title,
                                                std::function<void()> onClose);

    // Shows why a capture could not start: one alert, however often it is asked.
    static void explain(const Failure& error, const ScreenGrabber& grabber);

    // The windows worth offering for a one-click pick: ordinary windows of other programs larger
    // than 40 points each way, in global device pixels, front to back.
    static std::vector<QRect> pickable(const std::vector<WindowInfo>& windows, qint64 ownPid,
                                       qreal scale);

    // The editors reach the features through `handoff`.
    explicit CaptureSession(std::function<void()> onClose,
                            EditorHandoff handoff = EditorHandoff::standard());
    ~CaptureSession() override;

    // The overlay windows of this capture, one per frozen screen, in screen order.
    const std::vector<OverlayWindow*>& windows() const { return windows_; }
    const EditorHandoff& handoff() const { return handoff_; }
    void add(OverlayWindow* window);

    // A selection begins on `window`: every other screen's editor forgets its own.
    void began(OverlayWindow* window);
    // The keyboard goes to the editor of `window` (the user clicked on its screen).
    void makeKey(OverlayWindow* window);
    // Closes every overlay, then tells the owner once. The area chosen, if any, is remembered.
    void finish();
    // Whether the editors show screens this session froze (not a picture opened to mark up).
    bool froze() const { return grabber_ != nullptr; }
    // The capture chooses an area to record: choosing one (Return: the whole screen) starts the
    // recording, and the editors say so.
    void recordOnChoice();
    bool records() const { return records_; }
    // The result has been rendered or taken and the frozen screens will not be shown again (the
    // editor closes once the result is handed over): the memory of those the result does not
    // share may go while it is encoded.
    void setScreensAside(const QImage& result);

private:
    // With KELVANE_TIMING set, each capture writes when its picture and its first frame came.
    static bool timed();
    static void traceFirstFrame(OverlayWindow& window, const QElapsedTimer& clock);
    static constexpr int hintedCaptures = 3;
    static bool selectOn(OverlayWindow& window, const QRect& area);
    void rememberArea() const;
    static void hintFirstCaptures(OverlayWindow& window, bool canPickWindows);

    std::vector<OverlayWindow*> windows_;  // owned by the OverlayWindows they came from
    ScreenGrabber* grabber_ = nullptr;     // the one that froze the screens, if any
    bool records_ = false;
    std::function<void()> onClose_;
    EditorHandoff handoff_;
};

#pragma once

#include "platform/ScrollInput.h"

#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class PipeWireFrames;

// The wheel and the screen's frames on GNOME, through mutter's own remote desktop and screen
// cast (org.gnome.Mutter.RemoteDesktop and .ScreenCast, which ask nothing): a remote-desktop
// session with a cast of the held screen linked to it, whose PipeWire frames serve as the
// capture's pictures (without the pointer) and whose stream places the pointer. GNOME lets no
// program take the user's presses: the capture offers its own way to stop, and GNOME's "stop
// sharing" ends the hold as a press would.
class MutterScrollInput : public QObject, public ScrollInput {
    Q_OBJECT
public:
    MutterScrollInput();
    ~MutterScrollInput() override;

    // Whether this session's bus has mutter's remote desktop and screen cast.
    static bool available();

    std::optional<QString> unavailable() const override;
    Status hold(QScreen* screen, std::function<void()> pressed) override;
    bool holdsPresses() const override { return false; }
    ScreenGrabber* frames() override;
    void moveTo(QPoint devicePixels) override;
    void wheel(int notches) override;
    void release() override;

private slots:
    void streamAdded(uint node);
    void closed();

private:
    Status record(QScreen* screen, const QString& castSession);
    void notify(const QString& method, const QVariantList& arguments);
    void placePointer();

    std::unique_ptr<PipeWireFrames> frames_;  // nothing until the cast runs
    QString session_;  // the remote-desktop session's object path; empty when not held
    QString stream_;   // the screen cast's stream
    QRect screenPixels_;
    std::optional<QPoint> pointer_;  // where the wheel goes, in the screen's pixels
    bool streaming_ = false;
    std::function<void()> pressed_;
};

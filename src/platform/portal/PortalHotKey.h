#pragma once

#include "platform/GlobalHotKey.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

// The hot key of a Wayland desktop through its portal (org.freedesktop.portal.GlobalShortcuts:
// KDE Plasma 5.27, and newer GNOME): one shortcut, "Capture Area", in a session whose fixed token
// names the desktop's entry for it. The shortcut goes in CreateSession's options (KDE 5.27
// delivers presses only then) and is bound with BindShortcuts only when the session came back
// without it (KDE 5.27 opens its settings for BindShortcuts).
class PortalHotKey : public QObject, public GlobalHotKey {
    Q_OBJECT
public:
    explicit PortalHotKey(int timeoutMs = 10'000);
    Status grab(QKeyCombination keys, std::function<void()> pressed) override;

    // A key combination as the shortcuts portal writes a trigger: "CTRL+SHIFT+9". `typed`: a
    // digit with Shift as the character it types on a US keyboard, without SHIFT
    // ("CTRL+PARENLEFT"), which is how KDE Plasma 5.27 matches it (it never matches
    // "CTRL+SHIFT+9").
    static QString trigger(QKeyCombination keys, bool typed = false);

private slots:
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);

private:
    int timeoutMs_;
    QString session_;
    std::function<void()> pressed_;
};

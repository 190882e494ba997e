#pragma once

#include "Wait.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct xcb_connection_t;

// A private Xvfb for one test, with a connection of the test's own to look at it.
class XServer {
public:
    // `size` is the whole root, e.g. "2048x768"; `monitors`, when given, split it into screens.
    explicit XServer(const QString& size = QStringLiteral("1280x800"),
                     const std::vector<QRect>& monitors = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return connection_ != nullptr; }
    QString display() const { return display_; }
    xcb_connection_t* connection() const { return connection_; }

    // Runs a client program (xdotool, xsetroot …) on this display and waits for it.
    bool run(const QString& program, const QStringList& arguments) const;
    QProcessEnvironment environment() const;

    QImage grab() const;  // the whole root as the screen shows it
    // What the clipboard offers as `type` (through xclip); empty when nothing.
    QByteArray clipboard(const QString& type) const;
    // The clipboard's text, read as UTF-8; empty while its owner offers none. (Asked for
    // UTF8_STRING while there is no owner yet, xclip asks again for STRING, which is Latin-1:
    // an owner that comes in between would be misread.)
    QString clipboardText() const;
    struct Window {
        uint32_t id;
        QString name;
        QRect geometry;
    };
    std::vector<Window> viewableTopLevels() const;
    uint32_t focus() const;
    QString nameOf(uint32_t window) const;  // _NET_WM_NAME, else WM_NAME
    // Where a viewable window of that name is, searched through the whole tree (embedded
    // windows included), in root coordinates.
    // With `prefix`, the name only has to start with it.
    std::optional<QRect> find(const QString& name, bool prefix = false) const;

private:
    int pid_ = -1;
    QString display_;
    xcb_connection_t* connection_ = nullptr;
};

// Rounded channel-wise comparison of two colours.
bool near(QRgb a, QRgb b, int tolerance = 3);

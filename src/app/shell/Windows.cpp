#include "shell/Windows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace Windows {

namespace {

QList<QPointer<QWidget>>& list() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

void bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

QList<QPointer<QWidget>> open() {
    list().removeAll(nullptr);
    return list();
}

QWidget* show(const QString& title, QSize size, bool resizable, const std::optional<QString>& id,
              const Content& content) {
    if (id) {
        for (const QPointer<QWidget>& window : open())
            if (window->objectName() == *id) {
                bringForward(window);
                return window;
            }
    }
    auto* window = new QWidget(nullptr, Qt::Window);  // deletes itself when closed
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    if (id) window->setObjectName(*id);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content says where typing goes (a field it gave focus): moving it into the window
    // loses that, so it is given again once the window is up.
    QPointer<QWidget> typing;
    if (content) {
        if (std::unique_ptr<QWidget> body = content()) {
            typing = body->focusWidget();
            layout->addWidget(body.release());
        }
    }
    if (resizable) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    list().append(window);
    QObject::connect(window, &QObject::destroyed, [] { list().removeAll(nullptr); });
    bringForward(window);
    if (typing) typing->setFocus(Qt::ActiveWindowFocusReason);
    return window;
}

}  // namespace Windows

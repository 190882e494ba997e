#include "app/base/Windows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Windows {

namespace {

QList<QPointer<QWidget>>& list() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

// Escape closes the window when it reaches it: no part of the window took it for itself, and
// no text is being typed (a field with text in it keeps its window).
class EscapeCloses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
            Windows::typing(window))
            return false;
        window->close();
        return true;
    }
};

void bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

bool typing(const QWidget* window) {
    const QWidget* focus = window ? window->focusWidget() : nullptr;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->isReadOnly() && !line->text().isEmpty();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly() && !text->document()->isEmpty();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly() && !plain->document()->isEmpty();
    return false;
}

void closeWithKeys(QWidget* window) {
    window->installEventFilter(new EscapeCloses(window));
    auto* close = new QShortcut(QKeySequence::Close, window);
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
}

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
    if (!size.isValid()) size = window->sizeHint();  // as the content needs
    if (resizable) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    closeWithKeys(window);
    list().append(window);
    QObject::connect(window, &QObject::destroyed, [] { list().removeAll(nullptr); });
    bringForward(window);
    if (typing) typing->setFocus(Qt::ActiveWindowFocusReason);
    return window;
}

}  // namespace Windows
